// The query handle and parsed descriptor of one interface, released on every way out.
#pragma once

#include "platform/hid.h"
#include "platform/hid_enum.h"

struct QueryResources {
  QueryResources() = default;
  QueryResources(const QueryResources&) = delete;
  QueryResources& operator=(const QueryResources&) = delete;
  ~QueryResources() { Release(); }

  void Release() {
    hid::FreeParsedData(parsed);
    hid::Close(handle);
  }

  hid::Handle handle = hid::kInvalidHandle;
  hid::ParsedData parsed = hid::kNoParsedData;
};
