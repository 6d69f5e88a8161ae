// What the upgrade starts and the check button ask of the main dialog: its three upgrade
// buttons, its status box, and word of an upgrade that starts.
#pragma once

#include <string>

class UpgradeView {
 public:
  // Buttons 1000, 1002 and 1004, in this order.
  virtual void EnableUpgradeButtons(bool enable) = 0;
  virtual void SetStatusText(const std::wstring& text) = 0;
  // Just before the worker starts.
  virtual void UpgradeStarting() {}

 protected:
  ~UpgradeView() = default;
};
