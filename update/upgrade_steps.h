// The commands of an upgrade over feature report 3, with the pauses each makes: after its
// report (settle) and between reads of an answer not yet given (poll).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "texts/texts.h"
#include "update/ota_messages.h"

struct CommandStep {
  // The steps' errors stay English in every language, as support knows them; only the
  // verify step's speaks the user's language.
  std::variant<std::wstring_view, texts::TextId> error;
  std::uint32_t settleMs;
  int resultCode;
  std::uint32_t pollMs;
};

inline constexpr CommandStep kInitNewStep{L"CMD_FW_OTA_INIT_NEW Error", 10, kResultInitNew, 100};
inline constexpr CommandStep kInitNewCheckStep{L"CMD_FW_INIT_NEW_CHECK Error", 10,
                                               kResultInitNewCheck, 120};
inline constexpr CommandStep kObjectCreateStep{L"CMD_FW_OBJECT_CREATE Error", 100,
                                               kResultObjectCreate, 100};
inline constexpr CommandStep kObjectVerifyStep{texts::TextId::verifyFailed, 10, kResultObjectVerify,
                                               100};
inline constexpr CommandStep kUpgradeStep{L"CMD_FW_UPGRADE Error", 500, kResultUpgrade, 100};
inline constexpr CommandStep kMcuResetStep{L"CMD_FW_MCU_RESET Error", 10, kResultMcuReset, 100};

inline constexpr const CommandStep* kCommandSteps[] = {
    &kInitNewStep,      &kInitNewCheckStep, &kObjectCreateStep,
    &kObjectVerifyStep, &kUpgradeStep,      &kMcuResetStep,
};

// The error the step shows when it fails.
std::wstring_view ErrorTextOf(const CommandStep& step);
// The id of a step's error as shown, the same in every language: the text's id where it
// has one ("verifyFailed"), else its English words joined ("cmdFwOtaInitNewError");
// nullopt for a text that is no step's error.
std::optional<std::string> StepErrorIdOf(std::wstring_view shown);

// Before each data report: a mouse's, a receiver's.
inline constexpr std::uint8_t kMouseDataReportPauseMs = 40;
inline constexpr std::uint8_t kReceiverDataReportPauseMs = 50;
// After the last data report of a batch, before its verify command.
inline constexpr std::uint32_t kVerifyPauseMs = 80;

// The pauses of a whole upgrade of an image of this size, when the device answers every
// command at its first read: a lower bound of its duration. Second stages not included.
std::uint64_t UpgradePausesMs(std::uint32_t imageSize, std::uint32_t packetSize,
                              std::uint32_t packetsPerBatch, std::uint32_t packetDelayMs);
