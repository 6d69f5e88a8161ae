// The nine firmware images the program carries, which device takes which, and the one
// way of turning an image id into its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Resource ids of the embedded images, kImageReceiver1K and the others.
#define ORVIK_FIRMWARE_IMAGE(id, name, size, kind) inline constexpr std::uint16_t kImage##name = id;
#include "update/firmware_images.inc"
#undef ORVIK_FIRMWARE_IMAGE

// The stored resource type is "BIN"; the lookup passes it in lower case, which finds
// it because resource type names match regardless of case.
inline constexpr wchar_t kFirmwareResourceType[] = L"bin";
inline constexpr std::uint16_t kFirmwareResourceLanguage = 0x0804;

// The build defines ORVIK_STAND_IN_FIRMWARE as 1 when it embeds the generated stand-in
// images and as 0 when it embeds the images of ORVIK_FIRMWARE_DIR. A build that does
// not say counts as a stand-in build, so that the guard errs on the safe side.
#if defined(ORVIK_STAND_IN_FIRMWARE)
inline constexpr bool kStandInFirmwareEmbedded = ORVIK_STAND_IN_FIRMWARE != 0;
#else
inline constexpr bool kStandInFirmwareEmbedded = true;
#endif

// One embedded image: read-only bytes owned by the executable, valid until the process
// ends, so any thread may read them.
struct FirmwareImage {
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
};

// A mouse's image, or the refusal the caller shows in its place without a lookup.
struct MouseImageChoice {
  std::uint16_t id = 0;           // 0 when refused
  std::wstring_view refusalText;  // set when refused
};

MouseImageChoice SelectMouseImage(std::uint8_t model, std::uint8_t sensor);
// The name of a mouse the program has images for (T81-3395 ... T82-3950), as its start
// text and the Linux listing give it; nullopt for any other.
std::optional<std::wstring> MouseName(std::uint8_t model, std::uint8_t sensor);
// For an 8K receiver, whose model is 2 or 3.
std::uint16_t SelectReceiver8KImage(std::uint8_t model);

// Finds, loads and locks the image. On a failure its message box has been shown and
// dismissed when this returns nullopt; the rest is the caller's.
std::optional<FirmwareImage> LoadFirmwareImage(std::uint16_t id);
