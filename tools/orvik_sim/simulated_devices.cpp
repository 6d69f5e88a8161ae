/*
 * Builds the simulated USB device for each DeviceSetup, plugs and unplugs it on the simulated bus
 * with the window's broadcasts, and judges after the run which firmware images it holds.
 * BuildDevice creates the OTA, identity and, for the 8K receivers, second-stage models, then puts
 * a DataReportCounter in front of the OTA interface so the run's hook hears each data report.
 * PlugDevice and UnplugDevice may act on a built device any number of times; ExpectedImages and
 * DescribeOutcome read the models' state once the run is over.
 */
#include "tools/orvik_sim/simulated_devices.h"

#include <algorithm>

#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "update/firmware_catalogue.h"
#include "update/ota_reports.h"

namespace orvik_sim {
namespace {

// Passes every report on to the device's OTA model and tells the run of each data
// report the model took.
class DataReportCounter : public sim::HidInterfaceModel {
 public:
  DataReportCounter(std::shared_ptr<sim::OtaDevice> inner, DataReportHook hook)
      : inner_(std::move(inner)), hook_(std::move(hook)) {}

  // The hook fires only when the model's data report count rose during this call, so a report that
  // did not add to it passes silently.
  bool SetFeature(std::span<const std::uint8_t> report) override {
    const int before = inner_->DataReportsReceived();
    const bool taken = inner_->SetFeature(report);
    if (hook_ && inner_->DataReportsReceived() > before) hook_();
    return taken;
  }
  bool GetFeature(std::span<std::uint8_t> report) override { return inner_->GetFeature(report); }

 private:
  std::shared_ptr<sim::OtaDevice> inner_;
  DataReportHook hook_;
};

std::shared_ptr<sim::IdentityDevice> Identity(const DeviceSetup& setup,
                                              sim::IdentityAnswer answer) {
  return std::make_shared<sim::IdentityDevice>(
      sim::IdentityDeviceOptions{.answer = answer,
                                 .refuseRequest = setup.identityRefuses,
                                 .failAnswerRead = setup.identityUnreadable});
}

void Announce(const sim::DeviceBroadcast& broadcast, std::uint32_t event,
              const sim::UsbDevice& device) {
  if (broadcast) broadcast(event, sim::UsbInterfaceName(device));
}

// Plugged in means the OTA interface's path is present on the bus.
bool Present(const sim::UsbDevice& device) {
  return sim::InterfacePresent(device.Interface(sim::InterfaceRole::ota).path);
}

bool Same(const std::vector<std::uint8_t>& held, const FirmwareImage& image) {
  // Sizes are compared first, so std::equal reads only image.size bytes of image.data.
  return held.size() == image.size && std::equal(held.begin(), held.end(), image.data);
}

bool Holds(const SimulatedDevice& device, std::uint16_t id, std::size_t index) {
  const auto image = LoadFirmwareImage(id);
  // An image the catalogue cannot load, or an empty one, is never held.
  if (!image || image->size == 0) return false;
  // Index 0 is the main image on the OTA model; index 1 is the second image, held by the
  // output-report model when there is one, else by pass 1 of the boot-mode model.
  if (index == 0) return device.ota->UpgradeComplete() && Same(device.ota->Image(), *image);
  if (device.output) {
    return device.output->TransferComplete() && Same(device.output->Image(), *image);
  }
  if (device.boot) {
    return device.boot->TransferComplete() && Same(device.boot->PassImage(1), *image);
  }
  return false;
}

std::string FirstFault(const SimulatedDevice& device) {
  std::vector<std::string> faults = device.ota->Faults();
  if (device.output) {
    const auto more = device.output->Faults();
    faults.insert(faults.end(), more.begin(), more.end());
  }
  if (device.boot) {
    const auto more = device.boot->Faults();
    faults.insert(faults.end(), more.begin(), more.end());
  }
  // Only the first fault is reported, the OTA model's before the others; with none the empty
  // string lets the caller append it regardless.
  return faults.empty() ? std::string() : "; the device found: " + faults.front();
}

}  // namespace

SimulatedDevice BuildDevice(const DeviceSetup& setup, const sim::UsbPlace& place,
                            sim::DeviceBroadcast broadcast, DataReportHook onDataReport) {
  SimulatedDevice device;
  device.setup = setup;
  // Variant B's restarting receiver brings its own OTA and boot models and a second USB device for
  // its boot mode; its identity model is replaced only when an identity fault was asked for.
  if (setup.kind == DeviceKind::receiver8KB) {
    sim::RestartOptions restart{.leaveAfterMs = setup.leaveAfterMs,
                                .returnAfterMs = setup.returnAfterMs,
                                .comesBack = setup.comesBack,
                                .arrivalBroadcasts = setup.arrivals,
                                .hidDelayMs = setup.hidDelayMs,
                                .bootKeepsSerial = setup.bootKeepsSerial,
                                .composite = setup.composite,
                                .ota = setup.ota,
                                .boot = setup.boot};
    auto receiver = sim::MakeRestartingReceiver(place, std::move(restart), std::move(broadcast));
    device.usb = receiver.receiver;
    device.bootUsb = receiver.bootDevice;
    device.ota = receiver.ota;
    device.boot = receiver.boot;
    if (setup.identityRefuses || setup.identityUnreadable) {
      device.usb.Interface(sim::InterfaceRole::identity).model =
          Identity(setup, sim::ReceiverIdentityAnswer(2, 0xF0));
    }
  } else {
    device.ota = std::make_shared<sim::OtaDevice>(setup.ota);
    if (setup.kind == DeviceKind::mouse) {
      // Sensor 1, for example, answers 0xF1.
      const auto sensorByte = static_cast<std::uint8_t>(0xF0 + setup.sensor);
      device.usb = sim::MakeMouse(
          place, {.ota = device.ota,
                  .identity = Identity(setup, sim::MouseIdentityAnswer(setup.model, sensorByte))});
    } else {
      const auto makeReceiver = setup.composite ? sim::MakeCompositeReceiver : sim::MakeReceiver;
      if (setup.kind == DeviceKind::receiver1K) {
        device.usb = makeReceiver(
            place,
            {.ota = device.ota, .identity = Identity(setup, sim::ReceiverIdentityAnswer(1, 0))});
      } else {
        // Reached only for the 8K receiver A, since B was handled above; it alone gets the
        // output-report model.
        device.output = std::make_shared<sim::OutputReportDevice>(setup.output);
        device.usb =
            makeReceiver(place, {.ota = device.ota,
                                 .identity = Identity(setup, sim::ReceiverIdentityAnswer(2, 0xFA)),
                                 .output = device.output});
      }
    }
  }
  // Done for every kind: the OTA interface's model becomes a counter in front of device.ota, so
  // the machine hears each data report; the boot-mode device is not wrapped.
  device.usb.Interface(sim::InterfaceRole::ota).model =
      std::make_shared<DataReportCounter>(device.ota, std::move(onDataReport));
  return device;
}

void PlugDevice(const SimulatedDevice& device, const sim::DeviceBroadcast& broadcast) {
  // Plugging a present device does nothing, so a repeated plug neither duplicates it nor
  // broadcasts twice.
  if (Present(device.usb)) return;
  sim::PlugUsbDevice(device.usb);
  sim::SetInterfaceFaults(device.usb.Interface(sim::InterfaceRole::ota).path,
                          device.setup.otaInterface);
  // An empty broadcast, as at start-up, plugs without announcing.
  Announce(broadcast, sim::kDeviceArrival, device.usb);
}

bool UnplugDevice(const SimulatedDevice& device, const sim::DeviceBroadcast& broadcast) {
  // The main device is tried before the boot-mode one and only the first present is removed, so
  // when only the boot-mode device is present it is the one that leaves.
  for (const auto* usb : {&device.usb, device.bootUsb ? &*device.bootUsb : nullptr}) {
    if (usb == nullptr || !Present(*usb)) continue;
    sim::UnplugUsbDevice(*usb);
    Announce(broadcast, sim::kDeviceRemoveComplete, *usb);
    return true;
  }
  return false;
}

std::vector<std::uint16_t> ExpectedImages(const DeviceSetup& setup) {
  switch (setup.kind) {
    case DeviceKind::mouse: {
      const auto choice = SelectMouseImage(setup.model, setup.sensor);
      // An id of 0 from SelectMouseImage means no embedded image suits this model and sensor.
      if (choice.id == 0) return {};
      return {choice.id};
    }
    case DeviceKind::receiver1K:
      return {kImageReceiver1K};
    case DeviceKind::receiver8KA:
      return {kImageReceiver8KModel2, kImageReceiver8KModel2Second};
    case DeviceKind::receiver8KB:
      return {kImageReceiver8KModel3, kImageReceiver8KModel3Second};
  }
  return {};
}

DeviceOutcome DescribeOutcome(const SimulatedDevice& device) {
  DeviceOutcome outcome;
  // Counted as started once the OTA model has received any init command.
  outcome.upgradeStarted = device.ota->CommandsReceived(CMD_FW_OTA_INIT_NEW) > 0;
  const auto expected = ExpectedImages(device.setup);
  if (expected.empty()) {
    outcome.text = "takes none of the embedded images (model " +
                   std::to_string(device.setup.model) + ", sensor " +
                   std::to_string(device.setup.sensor) + ")";
    // With no image to take, the device holds all it should only if no upgrade was started on it.
    outcome.holdsAll = !outcome.upgradeStarted;
    return outcome;
  }
  std::vector<std::uint16_t> held;
  std::vector<std::uint16_t> missing;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    (Holds(device, expected[i], i) ? held : missing).push_back(expected[i]);
  }
  const auto list = [](const std::vector<std::uint16_t>& ids) {
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      text += (i == 0 ? "" : " and ") + std::to_string(ids[i]);
    }
    return text;
  };
  outcome.holdsAll = missing.empty();
  // Ids are joined with " and ", so a receiver holding only its main image reads "holds image"
  // with that id, then "but not" with the second image's id.
  if (missing.empty()) {
    outcome.text = "holds image" + std::string(held.size() > 1 ? "s " : " ") + list(held);
  } else if (held.empty()) {
    outcome.text =
        std::string(outcome.upgradeStarted ? "does not hold" : "was not upgraded: lacks") +
        " image" + (missing.size() > 1 ? "s " : " ") + list(missing);
  } else {
    outcome.text = "holds image " + list(held) + " but not " + list(missing);
  }
  outcome.text += FirstFault(device);
  return outcome;
}

}  // namespace orvik_sim
