// The three upgrade buttons: each finds the one device of its class, loads its image and
// starts the worker, or says why not.
#pragma once

class UpgradeView;

// Shown by Windows while the running upgrade holds off a shutdown or logoff.
inline constexpr wchar_t kUpgradeBlocksShutdownText[] = L"正在升级设备固件，请勿关机";

void StartMouseUpgrade(UpgradeView& view);       // button 1000
void StartReceiver1KUpgrade(UpgradeView& view);  // button 1002
void StartReceiver8KUpgrade(UpgradeView& view);  // button 1004
