/*
 * Describes the devices of the scan's shared table for the list command, and picks out the nodes
 * that an update of a class could touch. DescribeDevice sorts a record into boot-mode receiver,
 * mouse, receiver or other device. It fills in texts in the user's language with stable ids beside
 * them, and names the images an update would send, or the id of the reason none would. ListDevices
 * runs the normal scan and then the check scan, describing from each table in turn. Afterwards
 * DeviceTable holds the check scan's records, and NodesOfClass reads whichever scan ran last.
 */
#include "cli/orvik_ota/device_listing.h"

#include <algorithm>

#include "discovery/device_ids.h"
#include "discovery/device_scan.h"
#include "platform/device_nodes.h"
#include "texts/text_table.h"
#include "texts/texts.h"
#include "transcript/transcript.h"
#include "update/firmware_catalogue.h"

namespace orvik_ota {
namespace {

using texts::TextId;
using texts::Utf8Format;
using texts::Utf8Text;

std::string Number(unsigned value) {
  return std::to_string(value);
}

// As the start text names a mouse the program serves; any other by its numbers.
std::string MouseModel(std::uint8_t model, std::uint8_t sensor) {
  // A known pair is named as the start text names it; model 2 shows as T81 and 3 as T82 with the
  // sensor's number, and any other model by its own number.
  if (const auto name = MouseName(model, sensor)) return texts::Utf8(*name);
  if (model != 2 && model != 3)
    return Utf8Format(TextId::otaModelNumber, {{"number", Number(model)}});
  return Utf8Format(TextId::otaModelSensor,
                    {{"model", model == 2 ? "T81" : "T82"}, {"number", Number(sensor)}});
}

std::string Image(unsigned id) {
  return Utf8Format(TextId::otaImage, {{"number", Number(id)}});
}

// Sets both the shown reason and its language-independent id, so the person's line and the JSON
// agree.
void NoImage(ListedDevice& device, TextId why) {
  device.image = Utf8Format(TextId::otaNoImage, {{"why", Utf8Text(why)}});
  device.noImageId = std::string(texts::TextIdName(why));
}

// Gathers the nodes of the record's three paths, skipping empty paths, so that paths sharing one
// node give it only once.
std::vector<std::string> Nodes(const DeviceRecord& record) {
  std::vector<std::string> nodes;
  for (const std::wstring* path : {&record.otaPath, &record.identityPath, &record.outputPath}) {
    if (path->empty()) continue;
    const std::string node = hid::NodeOfPath(texts::Utf8(*path));
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
  }
  return nodes;
}

}  // namespace

std::vector<std::string> NodesOfClass(UpdateClass target) {
  std::vector<std::string> nodes;
  for (const DeviceRecord& record : DeviceTable.records) {
    // Records not in use and receivers in boot mode are skipped: no update class chooses the
    // boot-mode product.
    if (record.inUse == 0 || record.productId == kBootModeProductId) continue;
    const bool receiver = record.deviceKind == kKindReceiver;
    // A receiver that could not be asked what it is may be of either class.
    const bool unknown = record.model == 0;
    // A model-0 receiver counts for both 1K and 8K, and a model-2 receiver only for 8K; a mouse is
    // chosen by its kind alone, whatever its model.
    const bool ofClass = target == UpdateClass::mouse ? record.deviceKind == kKindMouse
                         : target == UpdateClass::receiver1K
                             ? receiver && (record.model == 1 || unknown)
                             : receiver && (record.model == 2 || record.model == 3 || unknown);
    if (!ofClass) continue;
    // Merged across records without repeats, keeping the order in which nodes were first seen.
    for (std::string& node : Nodes(record)) {
      if (std::find(nodes.begin(), nodes.end(), node) == nodes.end())
        nodes.push_back(std::move(node));
    }
  }
  return nodes;
}

ListedDevice DescribeDevice(const DeviceRecord& record) {
  ListedDevice device;
  device.nodes = Nodes(record);
  // The boot-mode product id is checked first, so such a receiver is never described by its kind
  // or model.
  if (record.productId == kBootModeProductId) {
    device.kindId = "bootModeReceiver";
    device.kind = Utf8Text(TextId::otaKindBootReceiver);
    NoImage(device, TextId::otaRecoverSendsClosing);
    return device;
  }
  if (record.deviceKind == kKindMouse) {
    device.kindId = "mouse";
    device.kind = Utf8Text(TextId::otaKindMouse);
    device.model = MouseModel(record.model, record.sensor);
    device.modelNumber = record.model;
    device.sensor = record.sensor;
    const MouseImageChoice choice = SelectMouseImage(record.model, record.sensor);
    // Id 0 means no image was chosen: the refusal text is shown, and its id is kept only when
    // IdOfShown finds one.
    if (choice.id != 0) {
      device.image = Image(choice.id);
      device.images = {choice.id};
    } else {
      device.image = Utf8Format(TextId::otaNoImage, {{"why", texts::Utf8(choice.refusalText)}});
      if (const auto id = texts::IdOfShown(choice.refusalText))
        device.noImageId = std::string(texts::TextIdName(*id));
    }
    return device;
  }
  // Only a receiver with the receiver product id gets a model; any other kind or product falls
  // through to the unknown device.
  if (record.deviceKind == kKindReceiver && record.productId == kReceiverProductId) {
    device.model = Utf8Format(TextId::otaModelNumber, {{"number", Number(record.model)}});
    device.modelNumber = record.model;
    if (record.model == 1) {
      device.kindId = "receiver1K";
      device.kind = Utf8Text(TextId::otaKind1KReceiver);
      device.image = Image(kImageReceiver1K);
      device.images = {kImageReceiver1K};
    } else if (record.model == 2 || record.model == 3) {
      const bool variantA = record.model == 2;
      device.kindId = "receiver8K";
      device.kind = Utf8Text(TextId::otaKind8KReceiver);
      device.model += Utf8Text(variantA ? TextId::otaVariantA : TextId::otaVariantB);
      device.variant = variantA ? 'A' : 'B';
      // Model 2 is variant A and model 3 is variant B; the first image is chosen by model, and the
      // second is fixed per variant, so images holds the two ids in sending order.
      const unsigned first = SelectReceiver8KImage(record.model);
      const unsigned second =
          variantA ? kImageReceiver8KModel2Second : kImageReceiver8KModel3Second;
      device.image =
          Utf8Format(TextId::otaImages, {{"first", Number(first)}, {"second", Number(second)}});
      device.images = {first, second};
    } else {
      device.kindId = "receiver";
      device.kind = Utf8Text(TextId::otaKindReceiver);
      NoImage(device, TextId::otaNoImageForModel);
    }
    return device;
  }
  device.kindId = "device";
  device.kind = Utf8Text(TextId::otaKindDevice);
  device.model = Utf8Text(TextId::otaModelUnknown);
  NoImage(device, TextId::otaUnknownDevice);
  return device;
}

std::vector<ListedDevice> ListDevices() {
  std::vector<ListedDevice> devices;
  // The normal scan's table is read before the check scan replaces it.
  ScanDevices(ScanMode::Normal);
  for (const DeviceRecord& record : DeviceTable.records) {
    if (record.inUse != 0) devices.push_back(DescribeDevice(record));
  }
  ScanDevices(ScanMode::Check);
  for (const DeviceRecord& record : DeviceTable.records) {
    // From the check scan, only boot-mode receivers that have an OTA path are added.
    if (record.inUse != 0 && record.productId == kBootModeProductId && !record.otaPath.empty()) {
      devices.push_back(DescribeDevice(record));
    }
  }
  return devices;
}

std::string ListingLine(const ListedDevice& device) {
  std::string line = device.kind;
  // The parentheses are left out when the model is empty, giving for example "kind: image;
  // nodes-label a b".
  if (!device.model.empty()) line += " (" + device.model + ")";
  line += ": " + device.image + "; " + Utf8Text(TextId::otaListNodes);
  for (const std::string& node : device.nodes) line += " " + node;
  return line;
}

}  // namespace orvik_ota
