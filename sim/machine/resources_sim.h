// The simulated program's embedded resources, and test controls over their lookup.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/os.h"

namespace sim {

// From now on the lookup of this id stops at the given step (notFound, notLoaded or
// notLocked); found lifts the fault.
void FailResource(std::uint16_t id, os::ResourceLookup failure);
// Serves these bytes as the resource of type "BIN" with this id, in place of what the
// build embedded under the id. They stay valid until ResetResources.
void ReplaceResource(std::uint16_t id, std::vector<std::uint8_t> bytes);
// The ids of every lookup since the last reset, in order.
std::vector<std::uint16_t> ResourceLookups();
// Back to the embedded resources with no fault; forgets the lookups.
void ResetResources();

}  // namespace sim
