// A device model takes and gives no report unless it says otherwise.
#include "sim/bus/hid_interface_model.h"

namespace sim {

bool HidInterfaceModel::SetFeature(std::span<const std::uint8_t>) {
  return false;
}
bool HidInterfaceModel::GetFeature(std::span<std::uint8_t>) {
  return false;
}
bool HidInterfaceModel::SetOutputReport(std::span<const std::uint8_t>) {
  return false;
}

}  // namespace sim
