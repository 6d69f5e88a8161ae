#include "app/orvik_ota_tools_app.h"

#include "app/orvik_ota_tools_dlg.h"
#include "platform/program_lock.h"
#include "platform/ui.h"
#include "texts/texts.h"

void CORVIKOTATOOLSApp::InitInstance() {
  // Before the window and its first scan: a second copy asks no device anything.
  const os::ProgramLock lock = os::TakeProgramLock(os::ProgramKind::window);
  if (!lock.taken) {
    if (!os::BringHolderForward(lock.holder)) {
      ui::ShowMessageBox(std::wstring(texts::Text(texts::TextId::anotherCopyRunning)));
    }
    return;
  }
  ui::InitCommonControls(kCommonControlsStructSize, kCommonControlsClasses);
  CORVIKOTATOOLSDlg dialog;
  // Closing the window in any way ends the program, also while an upgrade runs.
  dialog.DoModal();
}
