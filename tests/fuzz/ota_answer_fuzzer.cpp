// One command step of the OTA protocol against a device that answers anything, read after
// read. Whatever it answers, the step either returns on an accepted answer with packet
// parameters the worker can serve, or ends the upgrade with exactly one failure result.
#include "fuzz_machine.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/testing/test_controls.h"
#include "update/ota_command_step.h"
#include "update/ota_messages.h"
#include "update/ota_reports.h"
#include "update/worker_exit.h"

namespace {

const std::wstring kPath = L"\\\\?\\hid#vid_093a&pid_622c&mi_01&col02#fuzz#{4d1e55b2}";

// Numbers 0-4 pick a builder, and anything else builds the MCU reset.
void BuildCommand(int which) {
  switch (which) {
    case 0:
      BuildInitNew();
      break;
    case 1:
      BuildInitNewCheck();
      break;
    case 2:
      BuildObjectCreate();
      break;
    case 3:
      BuildObjectVerify();
      break;
    case 4:
      BuildUpgrade();
      break;
    default:
      BuildMcuReset();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  auto& dialog = fuzzing::FreshMachine();
  auto device = std::make_shared<fuzzing::ScriptedReports>(input);
  sim::PlugInterface(kPath, device);
  OpenHandlePair(kPath);
  // The image size ranges from 1 to 1044480 bytes.
  UpgradeState.imageSize = input.ConsumeIntegralInRange<std::uint32_t>(1, 1044480);
  UpgradeState.sequenceNumber = input.ConsumeIntegral<std::uint8_t>();
  UpgradeState.commandCounter = input.ConsumeIntegral<decltype(UpgradeState.commandCounter)>();
  UpgradeState.packetSize = kDefaultPacketSize;
  UpgradeState.packetsPerBatch = kDefaultPacketsPerBatch;
  BuildCommand(input.ConsumeIntegralInRange<int>(0, 5));
  // The step must post this code as the result's lParam if it ends the upgrade.
  const int resultCode = input.ConsumeIntegralInRange<int>(1, 6);

  bool ended = false;
  try {
    // Ending the upgrade throws WorkerExit, so catching it is how an ended run is recognised.
    RunCommandStep(L"fuzzed command Error", 10, resultCode, 100);
  } catch (const WorkerExit&) {
    ended = true;
  }

  // Whatever the answers did, the packet parameters must still be ones the worker can serve.
  FUZZ_CHECK(PacketParametersServable(UpgradeState.packetSize, UpgradeState.packetsPerBatch));
  // The step may read the answer only a bounded number of times.
  FUZZ_CHECK(device->Reads() <= kMaxAnswerReads);
  const auto posted = fuzzing::DrainPosted(dialog);
  // An ended step posts exactly one result, with wParam 0 and the chosen code, and shows one box.
  // Otherwise it posts and shows nothing, and the last answer checks as accepted.
  if (ended) {
    FUZZ_CHECK(posted.size() == 1);
    FUZZ_CHECK(posted[0].message == WM_OTA_RESULT && posted[0].wParam == 0 &&
               posted[0].lParam == resultCode);
    FUZZ_CHECK(headless::MessageBoxesShown().size() == 1);
  } else {
    FUZZ_CHECK(posted.empty());
    FUZZ_CHECK(headless::MessageBoxesShown().empty());
    FUZZ_CHECK(CheckAnswer() == AnswerVerdict::accepted);
  }
  fuzzing::CloseEverything();
  return 0;
}
