/*
 * Builds the lines the list command prints for each supported device a scan finds. ListDevices
 * runs a normal scan and then a check scan over the shared DeviceTable. From the first it
 * describes every in-use record. From the second it adds only boot-mode receivers with an OTA
 * path. DescribeDevice picks kind, model and image text by product id, then device kind and model
 * code. PrintListing joins those fields into one line per device.
 */
#include "tools/orvik_ota/device_listing.h"

#include <algorithm>

#include "discovery/device_ids.h"
#include "discovery/device_scan.h"
#include "platform/linux/hidraw_nodes.h"
#include "transcript/transcript.h"
#include "update/firmware_catalogue.h"

namespace orvik_ota {
namespace {

std::string Number(unsigned value) {
  return std::to_string(value);
}

// As the start text names a mouse the program serves; any other by its numbers.
std::string MouseName(std::uint8_t model, std::uint8_t sensor) {
  // Models 2 and 3 with sensor 0 or 1 get a joined name, so model 3 with sensor 1 gives
  // "T82-3950". The same models with another sensor give "T81, sensor 2", and any other model
  // gives "model 7".
  if ((model == 2 || model == 3) && sensor <= 1) {
    return std::string(model == 2 ? "T81" : "T82") + (sensor == 0 ? "-3395" : "-3950");
  }
  if (model != 2 && model != 3) return "model " + Number(model);
  return std::string(model == 2 ? "T81" : "T82") + ", sensor " + Number(sensor);
}

std::vector<std::string> Nodes(const DeviceRecord& record) {
  std::vector<std::string> nodes;
  // The three paths may lead to the same node. Empty paths are skipped, and each node is kept
  // once, in the order OTA, identity, output.
  for (const std::wstring* path : {&record.otaPath, &record.identityPath, &record.outputPath}) {
    if (path->empty()) continue;
    const std::string node = NodeOfPath(sim::Utf8(*path));
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
  }
  return nodes;
}

}  // namespace

// Under /dev/ the path is reduced to the device path hidraw::PartsOfPath finds in it; any other
// path is shown as given.
std::string NodeOfPath(const std::string& path) {
  return path.starts_with("/dev/") ? hidraw::PartsOfPath(path).devicePath : path;
}

ListedDevice DescribeDevice(const DeviceRecord& record) {
  ListedDevice device;
  device.nodes = Nodes(record);
  // The boot-mode product id is tested before the device kind, and such a record gets no model
  // text.
  if (record.productId == kBootModeProductId) {
    device.kind = "receiver in boot mode";
    device.image = "none: \"recover\" sends it the closing report";
    return device;
  }
  if (record.deviceKind == kKindMouse) {
    device.kind = "mouse";
    device.model = MouseName(record.model, record.sensor);
    const MouseImageChoice choice = SelectMouseImage(record.model, record.sensor);
    // A zero id means the mouse gets no image, and its refusal text is shown instead.
    device.image =
        choice.id != 0 ? "image " + Number(choice.id) : "none: " + sim::Utf8(choice.refusalText);
    return device;
  }
  // A receiver with another product id falls through to the unknown-device case.
  if (record.deviceKind == kKindReceiver && record.productId == kReceiverProductId) {
    device.model = "model " + Number(record.model);
    if (record.model == 1) {
      device.kind = "1K receiver";
      device.image = "image " + Number(kImageReceiver1K);
    } else if (record.model == 2 || record.model == 3) {
      // Model 2 is variant A and model 3 variant B. Each has its own second image; the first comes
      // from SelectReceiver8KImage.
      const bool variantA = record.model == 2;
      device.kind = "8K receiver";
      device.model += variantA ? ", variant A" : ", variant B";
      device.image = "images " + Number(SelectReceiver8KImage(record.model)) + " and " +
                     Number(variantA ? kImageReceiver8KModel2Second : kImageReceiver8KModel3Second);
    } else {
      device.kind = "receiver";
      device.image = "none: no image for this model";
    }
    return device;
  }
  device.kind = "device";
  device.model = "did not say what it is";
  device.image = "none: unknown device";
  return device;
}

std::vector<ListedDevice> ListDevices() {
  std::vector<ListedDevice> devices;
  // Only records with a nonzero inUse are listed.
  ScanDevices(ScanMode::Normal);
  for (const DeviceRecord& record : DeviceTable.records) {
    if (record.inUse != 0) devices.push_back(DescribeDevice(record));
  }
  // The second scan works on the same DeviceTable, so the records above are described before it
  // runs.
  ScanDevices(ScanMode::Check);
  for (const DeviceRecord& record : DeviceTable.records) {
    if (record.inUse != 0 && record.productId == kBootModeProductId && !record.otaPath.empty()) {
      devices.push_back(DescribeDevice(record));
    }
  }
  return devices;
}

// An empty list prints a single notice. Otherwise each line reads like "receiver (model 9): none:
// no image for this model; nodes: /dev/hidraw3". The stream is flushed at the end.
void PrintListing(const std::vector<ListedDevice>& devices, std::FILE* out) {
  if (devices.empty()) {
    std::fputs("No supported device found (vendor 093A).\n", out);
    return;
  }
  for (const ListedDevice& device : devices) {
    std::string line = device.kind;
    if (!device.model.empty()) line += " (" + device.model + ")";
    line += ": " + device.image + "; nodes:";
    for (const std::string& node : device.nodes) line += " " + node;
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fflush(out);
}

}  // namespace orvik_ota
