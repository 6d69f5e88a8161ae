/*
 * Resets the program-side machine: thread-start failures and the other copy's lock are disarmed,
 * and resources, the UI, the scripted user and upgrade activity are reset. It then chooses the
 * clock, clears and reconfigures the transcript, replaces the upgrade state and device table with
 * default records, and sets the language.
 */
#include "discovery/device_table.h"
#include "platform/headless/testing/test_controls.h"
#include "platform/headless/ui_headless.h"
#include "sim/clock/virtual_clock.h"
#include "sim/machine/fresh_machine.h"
#include "sim/machine/os_sim.h"
#include "sim/machine/resources_sim.h"
#include "state/upgrade_state.h"
#include "texts/texts.h"
#include "transcript/transcript.h"

namespace sim {

void StartFreshProgram(const FreshMachine& machine) {
  FailThreadStarts(0);
  ResetResources();
  headless::ResetUi();
  headless::ScriptTheUser();
  ResetUpgradeActivity();
  HoldProgramLock(std::nullopt);
  if (machine.realClock) {
    UseRealClock(machine.speed);
  } else {
    UseVirtualClock();
  }
  transcript::ClearTranscript();
  transcript::KeepTranscriptEvents(machine.keepEvents);
  transcript::EnableTranscript(machine.transcript);
  UpgradeState = UpgradeStateRecord{};
  DeviceTable = DeviceTableRecord{};
  // The simulated machine speaks Chinese, whatever the environment, unless a test says.
  texts::SetLanguage(texts::ChineseLanguage());
}

}  // namespace sim
