/*
 * Finds a resource of the executable in the language the texts chose. It tries each language
 * texts::ResourceLanguagesFor lists, in order, then falls back to the loader's own choice, and
 * returns the resource's bytes where they lie in the module.
 */
#include "platform/win32/ui_resources_win32.h"

#include "texts/resource_language.h"
#include "texts/texts.h"

namespace win32 {

std::span<const std::uint8_t> FindUiResource(const wchar_t* type, int id) {
  const HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = nullptr;
  for (const std::uint16_t language : texts::ResourceLanguagesFor(texts::Language())) {
    found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), language);
    if (found != nullptr) break;
  }
  // Reached only when none of the listed languages has the resource.
  if (found == nullptr) found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return {};
  const HGLOBAL loaded = LoadResource(module, found);
  const void* locked = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (locked == nullptr) return {};
  return {static_cast<const std::uint8_t*>(locked), SizeofResource(module, found)};
}

}  // namespace win32
