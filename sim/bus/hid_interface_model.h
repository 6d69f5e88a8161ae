// The device side of one HID interface, as the simulated bus and the kernel's uhid both
// hand it the program's reports.
#pragma once

#include <cstdint>
#include <span>

namespace sim {

// The device side of one HID interface. Each call returns whether the device
// took or gave the report; the bus calls them one at a time.
class HidInterfaceModel {
 public:
  virtual ~HidInterfaceModel() = default;
  virtual bool SetFeature(std::span<const std::uint8_t> report);
  virtual bool GetFeature(std::span<std::uint8_t> report);
  virtual bool SetOutputReport(std::span<const std::uint8_t> report);
};

}  // namespace sim
