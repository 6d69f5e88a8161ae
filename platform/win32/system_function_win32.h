// A function of a system DLL the program already loads, found at run time: null on a
// Windows version that lacks it, where the program goes without what it offers.
#pragma once

#include <windows.h>

namespace win32 {

template <typename Function>
Function FindSystemFunction(const wchar_t* module, const char* name) {
  const HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

}  // namespace win32
