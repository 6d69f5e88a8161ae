// The demo's entry point: the simulated machine is ready before the application object
// opens its window, and reads no command line.
#include <windows.h>

#include <cstdlib>

#include "demo/demo_machine.h"
#include "demo/window_broadcast.h"
#include "platform/ui/application.h"
#include "platform/win32/process_setup_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  win32::PrepareProcess();
  demo::SetUpMachine(demo::SendToMainWindow);
  if (ui::Application* application = ui::Application::Current()) application->InitInstance();
  // Ends at once, as the product does: a worker may still be running, and the simulated
  // bus and clock it uses must not be torn down under it by static destructors.
  std::_Exit(0);
}
