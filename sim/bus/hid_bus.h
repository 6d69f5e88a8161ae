// The simulated HID bus: interfaces by path, each played by a device model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/bus/hid_interface_model.h"

namespace sim {

// Failures of the bus itself, on one interface.
struct InterfaceFaults {
  bool failOpen = false;
  bool failWrites = false;  // set feature and set output report
  bool failReads = false;   // get feature
};

void PlugInterface(const std::wstring& path, std::shared_ptr<HidInterfaceModel> model);
// Handles open on it stay allocated but every call through them fails, as after a
// real removal.
void UnplugInterface(const std::wstring& path);
bool InterfacePresent(const std::wstring& path);
void SetInterfaceFaults(const std::wstring& path, const InterfaceFaults& faults);

// While set, the snapshot of present interfaces cannot be taken.
void FailInterfaceSets(bool fail);
// Each later snapshot takes this long on the machine's clock, as on a machine with many
// devices or a busy device manager; 0 for none.
void SlowInterfaceSets(std::uint32_t milliseconds);
// Snapshots and parsed descriptors handed out and not yet released.
std::size_t OpenInterfaceSetCount();
std::size_t ParsedDataCount();

// Removes every interface and forgets every handle.
void ResetBus();
// Handles opened and not yet closed.
std::size_t OpenHandleCount();

}  // namespace sim
