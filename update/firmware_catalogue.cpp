/*
 * Maps a device's model and sensor to an embedded image id, and loads an image's bytes from the
 * executable's resources, with a message box for each failed lookup.
 */
#include "update/firmware_catalogue.h"

#include "platform/os.h"
#include "platform/ui.h"
#include "texts/texts.h"

using texts::Text;
using texts::TextId;

MouseImageChoice SelectMouseImage(std::uint8_t model, std::uint8_t sensor) {
  // Model 3 with sensor 1, say, gives kImageMouseT82Sensor3950; a model other than 2 or 3 is
  // refused before the sensor is looked at, and a sensor above 1 gets the not-found text.
  if (model != 2 && model != 3) return {0, Text(TextId::unsupportedMouse)};
  if (sensor == 0) return {model == 2 ? kImageMouseT81Sensor3395 : kImageMouseT82Sensor3395};
  if (sensor == 1) return {model == 2 ? kImageMouseT81Sensor3950 : kImageMouseT82Sensor3950};
  return {0, Text(TextId::resourceNotFound)};
}

std::optional<std::wstring> MouseName(std::uint8_t model, std::uint8_t sensor) {
  if ((model != 2 && model != 3) || sensor > 1) return std::nullopt;
  return std::wstring(model == 2 ? L"T81" : L"T82") + (sensor == 0 ? L"-3395" : L"-3950");
}

std::uint16_t SelectReceiver8KImage(std::uint8_t model) {
  // Any model but 3 gets the model 2 image.
  return model == 3 ? kImageReceiver8KModel3 : kImageReceiver8KModel2;
}

std::optional<FirmwareImage> LoadFirmwareImage(std::uint16_t id) {
  const os::EmbeddedResource resource = os::FindEmbeddedResource(id, kFirmwareResourceType);
  switch (resource.lookup) {
    case os::ResourceLookup::found:
      // Only a pointer into the resource and its size are handed back.
      return FirmwareImage{resource.bytes.data(),
                           static_cast<std::uint32_t>(resource.bytes.size())};
    case os::ResourceLookup::notFound:
      ui::ShowMessageBox(std::wstring(Text(TextId::resourceNotFound)));
      break;
    case os::ResourceLookup::notLoaded:
      ui::ShowMessageBox(std::wstring(Text(TextId::resourceNotLoaded)));
      break;
    case os::ResourceLookup::notLocked:
      ui::ShowMessageBox(std::wstring(Text(TextId::resourceNotLocked)));
      break;
  }
  return std::nullopt;
}
