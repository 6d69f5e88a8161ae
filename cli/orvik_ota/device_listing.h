// What `orvik-ota list` tells of each device found: its class, what it is, what an
// update would send it, and the hidraw nodes of its interfaces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/orvik_ota/command_line.h"
#include "discovery/device_table.h"

namespace orvik_ota {

struct ListedDevice {
  // The class, the same in every language: "mouse", "receiver1K", "receiver8K",
  // "bootModeReceiver", "receiver" (of a model no update serves), "device".
  std::string kindId;
  std::string kind;   // "mouse", "1K receiver", "8K receiver", "receiver in boot mode", ...
  std::string model;  // model and sensor or variant, as the device answered
  std::string image;  // the image an update would send, or why none would
  // As the device answered; none for a receiver in boot mode or an unknown device.
  std::optional<unsigned> modelNumber;
  std::optional<unsigned> sensor;        // a mouse's
  std::optional<char> variant;           // an 8K receiver's: 'A' or 'B'
  std::vector<unsigned> images;          // what an update would send, in order
  std::optional<std::string> noImageId;  // the id of why none would
  std::vector<std::string> nodes;
  friend bool operator==(const ListedDevice&, const ListedDevice&) = default;
};

// One device of a scan's table; a receiver in boot mode by its product id.
ListedDevice DescribeDevice(const DeviceRecord& record);

// Runs the scan of running devices and the scan of boot-mode receivers, and describes
// every device they found: the former's, then the boot-mode receivers of the latter.
std::vector<ListedDevice> ListDevices();

// The device as `list` shows it to a person, on one line without its end.
std::string ListingLine(const ListedDevice& device);

// The nodes of every device an update of the class could choose, from the last scan's
// table: a receiver whose model is unknown (it could not be asked) counts for both.
std::vector<std::string> NodesOfClass(UpdateClass target);

}  // namespace orvik_ota
