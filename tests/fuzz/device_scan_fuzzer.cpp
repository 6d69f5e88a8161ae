// A whole scan over any bus: devices built from the real layouts and then bent by the
// fuzzer (ids, paths and property values of any length and content, any capabilities,
// failures at any step, identity answers of any bytes). The table stays within its
// bounds, every record is one the bus could have given, and nothing is left open.
#include <string>

#include "discovery/device_scan.h"
#include "discovery/device_table.h"
#include "discovery/identity_query.h"
#include "fuzz_machine.h"
#include "sim/bus/hid_bus.h"
#include "sim/bus/usb_device.h"
#include "sim/devices/device_layouts.h"

namespace {

// The length is drawn from 0 to maxUnits, and the text ends early once the input runs out.
std::wstring Text(FuzzedDataProvider& input, std::size_t maxUnits) {
  const auto units = input.ConsumeIntegralInRange<std::size_t>(0, maxUnits);
  std::wstring text;
  for (std::size_t i = 0; i < units && input.remaining_bytes() > 0; ++i) {
    // Mostly the characters that device ids are made of, sometimes anything.
    static constexpr wchar_t kIdCharacters[] = L"\\#&_0123456789ABCDEFabcdefVIDPMI{}-?";
    // The other branch can yield any 16-bit unit, including zero and lone surrogates.
    text += input.ConsumeBool() ? input.PickValueInArray(kIdCharacters)
                                : static_cast<wchar_t>(input.ConsumeIntegral<std::uint16_t>());
  }
  return text;
}

// Every change is optional and chosen by the input, so some interfaces keep their real layout.
void Bend(FuzzedDataProvider& input, sim::HidInterfaceDescription& face,
          std::shared_ptr<fuzzing::ScriptedReports> answers) {
  // The fuzzer-driven model replaces the layout's own model only when chosen.
  if (input.ConsumeBool()) face.model = std::move(answers);
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      break;
    case 1:
      face.path += Text(input, 300);
      break;
    case 2:
      face.path = Text(input, 300);
      break;
    default:
      // Cuts the path to any length from empty up to its full size.
      face.path.resize(input.ConsumeIntegralInRange<std::size_t>(0, face.path.size()));
  }
  if (input.ConsumeBool()) {
    // The three products the program knows, plus one it does not.
    static constexpr std::uint16_t kProducts[] = {0x622C, 0x522C, 0x9999, 0x0001};
    face.vendorId = input.ConsumeBool() ? 0x093A : input.ConsumeIntegral<std::uint16_t>();
    face.productId = input.PickValueInArray(kProducts);
  }
  if (input.ConsumeBool()) {
    face.usagePage = input.ConsumeBool() ? 0xFF00 : input.ConsumeIntegral<std::uint16_t>();
    face.usage = input.ConsumeIntegralInRange<std::uint16_t>(0, 5);
  }
  if (input.ConsumeBool()) {
    // Between 0 and 16 value capabilities, each on one of two vendor pages, with usages 0-5.
    face.featureValues.resize(input.ConsumeIntegralInRange<std::size_t>(0, 16));
    for (auto& caps : face.featureValues) {
      caps.usagePage = input.ConsumeBool() ? 0xFF05 : 0xFF00;
      caps.usage = input.ConsumeIntegralInRange<std::uint16_t>(0, 5);
    }
  }
  auto& faults = face.faults;
  // Faults are drawn for one interface in four.
  if (input.ConsumeIntegralInRange<int>(0, 3) == 0) {
    faults.failDetail = input.ConsumeBool();
    faults.failDetailAllocation = input.ConsumeBool();
    faults.failQueryOpen = input.ConsumeBool();
    faults.failAttributes = input.ConsumeBool();
    faults.failParsedData = input.ConsumeBool();
    faults.invalidCaps = input.ConsumeBool();
    faults.invalidValueCaps = input.ConsumeBool();
    faults.overstateValueCapsCount = input.ConsumeBool();
    faults.failPropertyKeys = input.ConsumeBool();
    if (input.ConsumeBool()) {
      // The reported count can differ from featureValues.size().
      faults.reportedFeatureValueCaps = input.ConsumeIntegralInRange<std::uint16_t>(0, 20);
    }
  }
  // For one interface in four, up to 140 extra properties with arbitrary key ids and default
  // values.
  const auto extraKeys = input.ConsumeIntegralInRange<std::size_t>(0, 3) == 0
                             ? input.ConsumeIntegralInRange<std::size_t>(0, 140)
                             : 0;
  for (std::size_t i = 0; i < extraKeys; ++i) {
    sim::DeviceProperty extra;
    extra.key.id = input.ConsumeIntegral<std::uint32_t>();
    face.properties.push_back(extra);
  }
  for (auto& property : face.properties) {
    // Each property gets random bytes (up to 2100), text (up to 1100 units), or a failing read, or
    // stays unchanged in 5 cases of 8.
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        property.value =
            input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 2100));
        break;
      case 1:
        property.value = sim::TextValue(Text(input, 1100));
        break;
      case 2:
        property.readFails = true;
        break;
      default:
        break;
    }
  }
}

// Picks one of five kinds: the three real layouts, the known vendor with any product, or any
// vendor with the mouse's product.
sim::UsbDevice MakeDevice(FuzzedDataProvider& input, int port) {
  switch (input.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      return sim::MakeMouse(sim::OwnHub(port));
    case 1:
      return sim::MakeReceiver(sim::OwnHub(port));
    case 2:
      return sim::MakeBootModeReceiver(sim::OwnHub(port));
    case 3:
      return sim::MakeOtherDevice(sim::OwnHub(port), 0x093A,
                                  input.ConsumeIntegral<std::uint16_t>());
    default:
      return sim::MakeOtherDevice(sim::OwnHub(port), input.ConsumeIntegral<std::uint16_t>(),
                                  0x622C);
  }
}

// The longest text a record field may hold.
bool Bounded(const std::wstring& text) {
  return text.size() <= kMaxDeviceTextLength;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  fuzzing::FreshMachine();
  DeviceTable = DeviceTableRecord{};
  // Up to 40 devices, each on its own hub numbered by its port. The loop stops when the input runs
  // out.
  const auto devices = input.ConsumeIntegralInRange<int>(0, 40);
  for (int port = 1; port <= devices && input.remaining_bytes() > 0; ++port) {
    auto device = MakeDevice(input, port);
    for (auto& face : device.interfaces) {
      // Every interface gets its own scripted model, and all of them read from the same input.
      Bend(input, face, std::make_shared<fuzzing::ScriptedReports>(input));
    }
    sim::PlugUsbDevice(device);
  }
  // In about one input in 16, no interface set can be opened.
  sim::FailInterfaceSets(input.ConsumeIntegralInRange<int>(0, 15) == 0);
  const auto mode = input.ConsumeBool() ? ScanMode::Check : ScanMode::Normal;

  const bool found = ScanDevices(mode);
  // A normal scan never reports that it found something.
  if (mode == ScanMode::Normal) FUZZ_CHECK(!found);

  FUZZ_CHECK(DeviceTable.deviceCount <= kDeviceSlots);
  for (std::size_t i = 0; i < kDeviceSlots; ++i) {
    const auto& record = DeviceTable.records[i];
    // Slots past the count must still hold a default record.
    if (i >= DeviceTable.deviceCount) {
      FUZZ_CHECK(record == DeviceRecord{});
      continue;
    }
    FUZZ_CHECK(record.inUse == 1);
    FUZZ_CHECK(Bounded(record.groupId) && Bounded(record.otaPath) && Bounded(record.identityPath) &&
               Bounded(record.outputPath));
    FUZZ_CHECK(record.deviceKind <= kKindReceiver);
  }
  // Every set, parsed descriptor and handle the scan opened must be closed again, including the
  // identity handles.
  FUZZ_CHECK(sim::OpenInterfaceSetCount() == 0);
  FUZZ_CHECK(sim::ParsedDataCount() == 0);
  FUZZ_CHECK(sim::OpenHandleCount() == 0);
  FUZZ_CHECK(identityReadHandle == hid::kInvalidHandle);
  FUZZ_CHECK(identityWriteHandle == hid::kInvalidHandle);
  sim::FailInterfaceSets(false);
  fuzzing::CloseEverything();
  return 0;
}
