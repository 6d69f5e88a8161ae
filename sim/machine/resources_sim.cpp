// os.h's resources on the simulated machine: the build's embedded set, with faults.
#include "sim/machine/resources_sim.h"

#include "platform/embedded/program_resources.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace sim {
namespace {

// Process-wide fault and replacement state for the simulated resource lookup, guarded by one mutex
// because tests and worker threads look resources up concurrently.
struct Resources {
  std::mutex mutex;
  // Only failing steps are stored; an id absent from this map is looked up normally.
  std::map<std::uint16_t, os::ResourceLookup> faults;
  // Every replacement is kept until the reset, so bytes handed out stay valid even
  // after the id has been replaced again.
  std::vector<std::unique_ptr<const std::vector<std::uint8_t>>> kept;
  // Points into kept, so replacing an id again only moves this pointer and the earlier buffer
  // stays alive.
  std::map<std::uint16_t, const std::vector<std::uint8_t>*> replacements;
  // Every looked-up id is appended here, including failed and repeated lookups.
  std::vector<std::uint16_t> lookups;
};

// A function-local static, built on first use, so the lookup works even when called before any
// test control.
Resources& TheResources() {
  static Resources resources;
  return resources;
}

constexpr std::wstring_view kReplacementType = L"BIN";

// For example, a replacement of zero bytes still yields a span of size 0 whose data pointer is
// non-null.
std::span<const std::uint8_t> Bytes(const std::vector<std::uint8_t>& bytes) {
  // A located resource always has an address, also when it is empty.
  static const std::uint8_t empty = 0;
  return bytes.empty() ? std::span<const std::uint8_t>(&empty, 0) : std::span(bytes);
}

}  // namespace

void FailResource(std::uint16_t id, os::ResourceLookup failure) {
  auto& resources = TheResources();
  std::lock_guard lock(resources.mutex);
  // Setting found removes the entry instead of storing found, so faults holds only real failures.
  if (failure == os::ResourceLookup::found) {
    resources.faults.erase(id);
  } else {
    resources.faults[id] = failure;
  }
}

void ReplaceResource(std::uint16_t id, std::vector<std::uint8_t> bytes) {
  auto& resources = TheResources();
  std::lock_guard lock(resources.mutex);
  // The pushed buffer is never freed before ResetResources, even if the id is replaced again
  // later.
  resources.kept.push_back(std::make_unique<const std::vector<std::uint8_t>>(std::move(bytes)));
  resources.replacements[id] = resources.kept.back().get();
}

std::vector<std::uint16_t> ResourceLookups() {
  auto& resources = TheResources();
  std::lock_guard lock(resources.mutex);
  return resources.lookups;
}

// Clearing replacements before kept means no pointer is left aimed at a freed buffer while the
// lock is held.
void ResetResources() {
  auto& resources = TheResources();
  std::lock_guard lock(resources.mutex);
  resources.faults.clear();
  resources.replacements.clear();
  resources.kept.clear();
  resources.lookups.clear();
}

}  // namespace sim

namespace os {

EmbeddedResource FindEmbeddedResource(std::uint16_t id, std::wstring_view type) {
  auto& resources = sim::TheResources();
  std::lock_guard lock(resources.mutex);
  // The id is recorded before any fault or replacement applies, so failed lookups are counted too.
  resources.lookups.push_back(id);

  std::optional<std::span<const std::uint8_t>> bytes;
  if (const auto replaced = resources.replacements.find(id);
      replaced != resources.replacements.end()) {
    // A replaced id shadows the embedded resource for every type. Asked with any type other than
    // the replacement type, it yields no bytes and is not found, rather than falling back to the
    // build's own resource.
    if (embedded::SameResourceType(sim::kReplacementType, type)) {
      bytes = sim::Bytes(*replaced->second);
    }
  } else {
    bytes = embedded::FindProgramResource(id, type);
  }

  const auto fault = resources.faults.find(id);
  const ResourceLookup failure =
      fault != resources.faults.end() ? fault->second : ResourceLookup::found;
  // A missing resource wins over a configured notLoaded or notLocked fault. Such a resource
  // reports notFound, because that lookup never reaches the later step.
  if (!bytes || failure == ResourceLookup::notFound) return {ResourceLookup::notFound, {}};
  if (failure != ResourceLookup::found) return {failure, {}};
  return {ResourceLookup::found, *bytes};
}

}  // namespace os
