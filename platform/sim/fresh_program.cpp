/*
 * Resets the process-wide state that the simulated program keeps, so that each run starts as a
 * newly launched program would. The machine description chooses between a real clock and a virtual
 * one, and sets how the transcript records.
 */
#include "discovery/device_table.h"
#include "platform/headless/headless_ui.h"
#include "platform/sim/fresh_machine.h"
#include "platform/sim/sim_os.h"
#include "platform/sim/sim_resources.h"
#include "platform/sim/virtual_clock.h"
#include "texts/texts.h"
#include "transcript/transcript.h"
#include "update/upgrade_state.h"

namespace sim {

void StartFreshProgram(const FreshMachine& machine) {
  FailThreadStarts(0);
  ResetResources();
  ResetUi();
  ResetUpgradeActivity();
  HoldProgramLock(std::nullopt);
  if (machine.realClock) {
    // The real clock runs at the machine's speed.
    UseRealClock(machine.speed);
  } else {
    UseVirtualClock();
  }
  // The transcript is emptied before its options are set for the new run.
  ClearTranscript();
  KeepTranscriptEvents(machine.keepEvents);
  EnableTranscript(machine.transcript);
  // Assigning default-constructed records drops whatever a previous run left in the upgrade state
  // and the device table.
  UpgradeState = UpgradeStateRecord{};
  DeviceTable = DeviceTableRecord{};
  // The simulated machine speaks Chinese, whatever the environment, unless a test says.
  texts::SetLanguage(texts::ChineseLanguage());
}

}  // namespace sim
