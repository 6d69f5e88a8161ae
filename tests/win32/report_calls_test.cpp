// Opening, closing and the three report calls, as the system receives them.
#include "platform/hid.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "fake_devices.h"
#include "fake_hid_machine.h"
#include "platform/hid_enum.h"

namespace {

// The path of the one interface SetUp plugs in; opens are matched against it, so any other path,
// like the second one in the refusal test, reaches no interface.
const std::wstring kPath = L"\\\\?\\hid#vid_093a&pid_622c&mi_01&col01#8&2a3b4c5d&0&0001#{4d1e55b2}";

// Each test starts with a fresh fake machine holding a single interface at kPath, and TearDown
// fails the test if the machine logged a fault or reports anything left open, so every test must
// close what it opens.
class ReportCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Interface iface;
    iface.path = kPath;
    iface.vendorId = fake::kVendorId;
    iface.productId = fake::kMouseProductId;
    machine_.interfaces.push_back(iface);
  }
  void TearDown() override {
    EXPECT_EQ(machine_.faults, std::vector<std::string>{});
    EXPECT_EQ(machine_.Leaks(), std::vector<std::string>{});
  }
  // Tests set the interface's fail flags and answers through this reference before the call they
  // are meant to affect.
  fake::Interface& Device() { return machine_.interfaces[0]; }

  fake::FakeHidMachine machine_;
};

// The open function pointer lets read, write and query opens run through the same two tests, each
// with the access and flags the system must see for it.
struct OpenCase {
  const char* name;
  hid::Handle (*open)(const std::wstring&);
  DWORD access;
  DWORD flags;
};

class Opens : public ReportCalls, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(Opens, AskTheSystemForTheAccessSharingAndFlagsOfTheirUse) {
  const auto& c = GetParam();
  hid::Handle handle = c.open(kPath);
  ASSERT_EQ(machine_.opens.size(), 1u);
  const auto& call = machine_.opens[0];
  EXPECT_EQ(call.path, kPath);
  EXPECT_EQ(call.access, c.access);
  EXPECT_EQ(call.share, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE));
  EXPECT_FALSE(call.security);
  EXPECT_EQ(call.disposition, static_cast<DWORD>(OPEN_EXISTING));
  EXPECT_EQ(call.flags, c.flags);
  EXPECT_FALSE(call.templateFile);
  // The handle holds the system HANDLE as an integer, so it must equal what the fake returned for
  // this open.
  EXPECT_EQ(handle.value, reinterpret_cast<std::intptr_t>(call.result));

  // Close sets the caller's handle to kInvalidHandle, so the second Close on it closes nothing and
  // the machine still counts one close.
  hid::Close(handle);
  EXPECT_EQ(handle, hid::kInvalidHandle);
  EXPECT_EQ(machine_.closes, std::vector<HANDLE>{call.result});
  hid::Close(handle);
  EXPECT_EQ(machine_.closes.size(), 1u) << "a closed handle is closed once";
}

TEST_P(Opens, YieldTheInvalidHandleWhenTheSystemRefuses) {
  // openFails refuses the known path, and the second path has no interface; both opens still reach
  // the system, but neither leaves a handle to close.
  Device().openFails = true;
  EXPECT_EQ(GetParam().open(kPath), hid::kInvalidHandle);
  EXPECT_EQ(GetParam().open(L"\\\\?\\hid#no-such-device"), hid::kInvalidHandle);
  EXPECT_EQ(machine_.opens.size(), 2u);
  EXPECT_TRUE(machine_.closes.empty());
}

// Read and write opens ask for generic access with overlapped I/O; the query open asks for no
// access and backup semantics, as the scan's first open of each interface does. Case names come
// from OpenCase::name.
INSTANTIATE_TEST_SUITE_P(
    Access, Opens,
    ::testing::Values(
        OpenCase{"Read", [](const std::wstring& p) { return hid::Open(p, hid::Access::read); },
                 GENERIC_READ, FILE_FLAG_OVERLAPPED},
        OpenCase{"Write", [](const std::wstring& p) { return hid::Open(p, hid::Access::write); },
                 GENERIC_WRITE, FILE_FLAG_OVERLAPPED},
        OpenCase{"Query", hid::OpenForQuery, 0, FILE_FLAG_BACKUP_SEMANTICS}),
    [](const auto& p) { return std::string(p.param.name); });

// Byte 0 is the id and the rest count up from 0x41, so a moved or dropped byte shows: Report(0x09,
// 4) gives {0x09, 0x41, 0x42, 0x43}. length must be at least 1, since report[0] is written.
std::vector<std::uint8_t> Report(std::uint8_t id, std::size_t length) {
  std::vector<std::uint8_t> report(length);
  std::iota(report.begin(), report.end(), std::uint8_t{0x40});
  report[0] = id;
  return report;
}

struct SendCase {
  const char* name;
  bool (*send)(hid::Handle, std::span<const std::uint8_t>);
  fake::ReportKind kind;
  std::uint8_t reportId;
  std::size_t length;
};

class Sends : public ReportCalls, public ::testing::WithParamInterface<SendCase> {};

TEST_P(Sends, HandTheSystemExactlyTheCallersBytesAndLength) {
  const auto& c = GetParam();
  hid::Handle handle = hid::Open(kPath, hid::Access::write);
  const auto report = Report(c.reportId, c.length);
  EXPECT_TRUE(c.send(handle, report));
  ASSERT_EQ(machine_.reports.size(), 1u);
  const auto& call = machine_.reports[0];
  EXPECT_EQ(call.kind, c.kind);
  EXPECT_EQ(call.path, kPath);
  EXPECT_EQ(call.access, static_cast<DWORD>(GENERIC_WRITE));
  EXPECT_EQ(call.length, c.length);
  EXPECT_EQ(call.bytes, report);

  // Both flags are set so this step fails whichever of the two calls the case uses.
  Device().setFeatureFails = true;
  Device().setOutputFails = true;
  EXPECT_FALSE(c.send(handle, report)) << "a report the device did not take";
  hid::Close(handle);
  // Close left the handle at kInvalidHandle, and a send with it must return false.
  EXPECT_FALSE(c.send(handle, report)) << "a report on a closed handle";
}

// Ids and lengths differ per case, and the test expects each length to reach the system unchanged,
// neither padded nor cut.
INSTANTIATE_TEST_SUITE_P(
    Reports, Sends,
    ::testing::Values(
        SendCase{"IdentityRequest", hid::SetFeature, fake::ReportKind::setFeature, 0x09, 9},
        SendCase{"OtaCommand", hid::SetFeature, fake::ReportKind::setFeature, 0x03, 66},
        SendCase{"BootModeChunk", hid::SetFeature, fake::ReportKind::setFeature, 0x04, 65},
        SendCase{"OutputChunk", hid::SetOutputReport, fake::ReportKind::setOutput, 0x08, 65}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ReportCalls, GetFeatureSendsTheReportIdAndReturnsTheAnswer) {
  Device().featureAnswer = Report(0x03, 66);
  // Byte 1 is changed so the copied answer differs from what Report alone would give.
  Device().featureAnswer[1] = 0x99;
  hid::Handle handle = hid::Open(kPath, hid::Access::read);
  // The read goes out as the caller's buffer, the id in byte 0 and zeros after, and the answer, id
  // included, replaces the whole buffer.
  std::vector<std::uint8_t> buffer(66, 0);
  buffer[0] = 0x03;
  ASSERT_TRUE(hid::GetFeature(handle, buffer));
  EXPECT_EQ(buffer, Device().featureAnswer);
  ASSERT_EQ(machine_.reports.size(), 1u);
  EXPECT_EQ(machine_.reports[0].kind, fake::ReportKind::getFeature);
  EXPECT_EQ(machine_.reports[0].access, static_cast<DWORD>(GENERIC_READ));
  EXPECT_EQ(machine_.reports[0].length, 66u);
  std::vector<std::uint8_t> sent(66, 0);
  sent[0] = 0x03;
  EXPECT_EQ(machine_.reports[0].bytes, sent);
  hid::Close(handle);
}

TEST_F(ReportCalls, AFailedGetFeatureLeavesTheCallersBytesAsTheyWere) {
  hid::Handle handle = hid::Open(kPath, hid::Access::read);
  Device().getFeatureFails = true;
  std::vector<std::uint8_t> buffer = Report(0x09, 9);
  const auto before = buffer;
  EXPECT_FALSE(hid::GetFeature(handle, buffer));
  EXPECT_EQ(buffer, before);
  // The refused read still reached the system once, carrying the caller's bytes.
  ASSERT_EQ(machine_.reports.size(), 1u);
  EXPECT_EQ(machine_.reports[0].bytes, before);

  Device().getFeatureFails = false;
  Device().featureAnswer = Report(0x05, 9);  // answers another report id only
  EXPECT_FALSE(hid::GetFeature(handle, buffer));
  EXPECT_EQ(buffer, before);
  hid::Close(handle);
  EXPECT_FALSE(hid::GetFeature(handle, buffer)) << "a read on a closed handle";
  EXPECT_EQ(buffer, before);
}

}  // namespace
