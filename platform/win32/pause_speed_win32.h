// Pauses shortened for tests that run the real command against simulated devices: only a
// build with stand-in images, which refuses every real device, lets its command line ask.
#pragma once

namespace win32 {

// Every later pause lasts 1/speed of its length; a speed outside 1..1e6 is ignored.
void SetPauseSpeed(double speed);

}  // namespace win32
