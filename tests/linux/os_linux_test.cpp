// The Linux system layer on its own, apart from the simulated machine's.
#include <gtest/gtest.h>

#include <future>

#include "platform/os.h"
#include "update/firmware_catalogue.h"

namespace {

// Entry point for os::StartThread, which passes only an untyped pointer: it casts that back to the
// test's promise and sets 7, so the future's get below waits until the thread has run.
void Fulfil(void* promise) {
  static_cast<std::promise<int>*>(promise)->set_value(7);
}

TEST(LinuxOs, StartsADetachedThread) {
  std::promise<int> ran;
  auto result = ran.get_future();
  ASSERT_TRUE(os::StartThread(Fulfil, &ran));
  EXPECT_EQ(result.get(), 7);
}

TEST(LinuxOs, FindsTheEmbeddedImagesByIdAndTypeInAnyCase) {
  for (const std::wstring_view type : {L"BIN", L"bin", L"Bin"}) {
    const auto found = os::FindEmbeddedResource(kImageMouseT81Sensor3395, type);
    EXPECT_EQ(found.lookup, os::ResourceLookup::found);
    EXPECT_EQ(found.bytes.size(), 101704u);
  }
  // A type that only begins with BIN does not match, and neither does an id with no image.
  EXPECT_EQ(os::FindEmbeddedResource(kImageMouseT81Sensor3395, L"BINX").lookup,
            os::ResourceLookup::notFound);
  EXPECT_EQ(os::FindEmbeddedResource(1, L"BIN").lookup, os::ResourceLookup::notFound);
}

}  // namespace
