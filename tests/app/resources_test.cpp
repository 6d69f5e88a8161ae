// The resources of the built Windows executable, read back with our own PE reader: the
// dialog templates, string 101, the icon group, the manifest and the version block.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/headless/resource_formats.h"
#include "support/pe_resources.h"
#include "window_tables.h"

namespace {

using testing_support::PeResource;
using testing_support::PeResourceName;

// Language ids in the resource directory. Find defaults to kChinesePrc, and only the dialogs and
// the string block are also looked up in kEnglishUs.
constexpr std::uint16_t kChinesePrc = 0x0804;
constexpr std::uint16_t kEnglishUs = 0x0409;

// The fixture reads the built executable's resources in SetUp, and every lookup then scans the
// flat list held in all_.
class ExecutableResources : public ::testing::Test {
 protected:
  // If the executable does not exist, the test is skipped rather than failed. If it does exist,
  // the read must report no error, or later lookups would search an incomplete list.
  void SetUp() override {
    const std::filesystem::path exe = ORVIK_WINDOWS_EXE;
    if (!std::filesystem::exists(exe)) {
      GTEST_SKIP() << exe << " is not built yet; the windows preset builds it";
    }
    all_ = testing_support::ReadPeResourceFile(exe);
    ASSERT_EQ(all_.error, "");
  }

  // A linear search that returns the first resource whose type and name are the given numeric ids,
  // or null if none matches. The language must match too, except for manifests, which are found in
  // whatever language they carry so that their language can be checked separately.
  const PeResource* Find(std::uint16_t type, std::uint16_t id,
                         std::uint16_t language = kChinesePrc) const {
    for (const auto& resource : all_.resources) {
      if (resource.type == PeResourceName{type, {}} && resource.name == PeResourceName{id, {}} &&
          (resource.language == language || type == headless::kRtManifest)) {
        return &resource;
      }
    }
    return nullptr;
  }

  // Parses the Chinese template with the given id and compares it field by field with a table row:
  // placed at 0,0, the shared dialog font, and the controls in the table's order.
  void ExpectDialog(std::uint16_t id, const app_testing::DialogRow& row) const {
    SCOPED_TRACE(id);
    const PeResource* resource = Find(headless::kRtDialog, id);
    ASSERT_NE(resource, nullptr);
    const auto dialog = headless::ParseDialogTemplate(resource->data);
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->title, row.caption);
    EXPECT_EQ(dialog->x, 0);
    EXPECT_EQ(dialog->y, 0);
    EXPECT_EQ(dialog->cx, row.cx);
    EXPECT_EQ(dialog->cy, row.cy);
    EXPECT_EQ(dialog->style, row.style);
    EXPECT_EQ(dialog->exStyle, row.exStyle);
    EXPECT_TRUE(dialog->hasFont);
    EXPECT_EQ(dialog->pointSize, 9);
    EXPECT_EQ(dialog->weight, 0);
    EXPECT_EQ(dialog->italic, 0);
    EXPECT_EQ(dialog->charSet, 1);
    EXPECT_EQ(dialog->typeface, L"MS Shell Dlg");
    // Asserted rather than expected, so that the loop below never indexes past the shorter list.
    ASSERT_EQ(dialog->items.size(), row.controls.size());
    for (std::size_t i = 0; i < row.controls.size(); ++i) {
      const auto& item = dialog->items[i];
      const auto& want = row.controls[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(static_cast<std::int32_t>(item.id), want.id);
      // Both class names pass through FoldedClass, so only differences that survive the folding
      // fail the test.
      EXPECT_EQ(app_testing::FoldedClass(item.ClassName()),
                app_testing::FoldedClass(want.className));
      // Icon controls carry their icon's resource id as an ordinal title instead of text. A row
      // with an iconId compares that ordinal, and every other row compares the text.
      if (want.iconId != 0) {
        EXPECT_EQ(item.title.ordinal, want.iconId);
      } else {
        EXPECT_EQ(item.title.text, want.text);
      }
      EXPECT_EQ(item.x, want.x);
      EXPECT_EQ(item.y, want.y);
      EXPECT_EQ(item.cx, want.cx);
      EXPECT_EQ(item.cy, want.cy);
      EXPECT_EQ(item.style, want.style);
      EXPECT_EQ(item.exStyle, want.exStyle);
    }
  }

  testing_support::PeResources all_;
};

// The dialogs and the string come in Chinese and in English, each laid out for its texts;
// the rest is Chinese (PRC), but for the manifest.
TEST_F(ExecutableResources, EveryResourceIsInChinesePrcAndTheWindowsTextsAlsoInEnglish) {
  // Guards against a vacuous pass, since with no resources the loop would check nothing.
  ASSERT_FALSE(all_.resources.empty());
  for (const auto& resource : all_.resources) {
    const bool manifest = resource.type == PeResourceName{headless::kRtManifest, {}};
    const bool texts = resource.type == PeResourceName{headless::kRtDialog, {}} ||
                       resource.type == PeResourceName{headless::kRtString, {}};
    // Manifests, and English dialogs or string blocks, are the only resources exempt. Any other
    // resource in another language fails, and the message names its type and name ids.
    if (manifest || (texts && resource.language == kEnglishUs)) continue;
    EXPECT_EQ(resource.language, kChinesePrc)
        << "type " << resource.type.id << " name " << resource.name.id;
  }
  for (const std::uint16_t language : {kChinesePrc, kEnglishUs}) {
    EXPECT_NE(Find(headless::kRtDialog, 100, language), nullptr) << language;
    EXPECT_NE(Find(headless::kRtDialog, 102, language), nullptr) << language;
    // String tables are stored in blocks of 16, and a string's block is (id >> 4) + 1. For string
    // 101 that is 6 + 1 = 7, the block that holds ids 96 to 111.
    EXPECT_NE(Find(headless::kRtString, (101 >> 4) + 1, language), nullptr) << language;
  }
}

TEST_F(ExecutableResources, TheDialogTemplatesAreTheTables) {
  ExpectDialog(102, app_testing::MainWindowTable());
  ExpectDialog(100, app_testing::AboutBoxTable());
}

TEST_F(ExecutableResources, TheStringTableHoldsOnlyTheAboutItem) {
  std::vector<std::uint16_t> blocks;
  for (const auto& resource : all_.resources) {
    if (resource.type == PeResourceName{headless::kRtString, {}} &&
        resource.language == kChinesePrc) {
      blocks.push_back(resource.name.id);
    }
  }
  // Exactly one Chinese string block exists, block 7. The loop then checks all 16 of its slots, so
  // a stray string beside 101 would fail.
  ASSERT_EQ(blocks, std::vector<std::uint16_t>{(101 >> 4) + 1});
  const auto& block = Find(headless::kRtString, blocks.front())->data;
  for (int id = 96; id < 112; ++id) {
    EXPECT_EQ(headless::StringFromBlock(block, id),
              id == 101 ? L"关于 ORVIK-OTA-TOOLS(&A)..." : L"")
        << id;
  }
}

TEST_F(ExecutableResources, TheIconGroupHasSeven32BitImages) {
  const PeResource* group = Find(headless::kRtGroupIcon, 128);
  ASSERT_NE(group, nullptr);
  const auto entries = headless::ParseIconGroup(group->data);
  ASSERT_TRUE(entries.has_value());
  std::vector<int> sizes;
  for (const auto& entry : *entries) {
    SCOPED_TRACE(entry.width);
    sizes.push_back(entry.width);
    EXPECT_EQ(entry.height, entry.width);
    EXPECT_EQ(entry.bitCount, 32);
    EXPECT_EQ(entry.planes, 1);
    const PeResource* image = Find(headless::kRtIcon, entry.iconId);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->data.size(), entry.bytes);
    // Reads a little-endian 32-bit field of the icon image's bitmap header.
    const auto field = [&](std::size_t at) {
      return image->data[at] | image->data[at + 1] << 8 | image->data[at + 2] << 16 |
             image->data[at + 3] << 24;
    };
    // A bitmap header, twice the height for the image and its mask, 32 bits per pixel.
    EXPECT_EQ(field(0), 40);
    EXPECT_EQ(field(4), entry.width);
    EXPECT_EQ(field(8), 2 * entry.width);
    // Byte 14 is the low byte of the bit-count field, which follows the two-byte plane count at
    // offset 12.
    EXPECT_EQ(image->data[14], 32);
  }
  // The comparison is order-sensitive: the group must list exactly these sizes from 128 down to
  // 32.
  EXPECT_EQ(sizes, (std::vector<int>{128, 96, 72, 64, 48, 40, 32}));
}

TEST_F(ExecutableResources, TheManifestAsksForCommonControls6AndEachMonitorsScale) {
  const PeResource* manifest = Find(headless::kRtManifest, 1);
  ASSERT_NE(manifest, nullptr);
  // The manifest is the one resource expected in kEnglishUs rather than Chinese.
  EXPECT_EQ(manifest->language, kEnglishUs);
  const std::string text(manifest->data.begin(), manifest->data.end());
  for (const char* part :
       {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
        "processorArchitecture=\"amd64\"", "level=\"asInvoker\"", "uiAccess=\"false\"",
        "http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
        "http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, "
        "System</dpiAwareness>"}) {
    // Each fragment is searched as a plain substring, so the surrounding XML may vary but each
    // fragment's own spelling must match exactly.
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

TEST_F(ExecutableResources, TheVersionBlockNamesTheProgramAndVersion1001) {
  const PeResource* version = Find(headless::kRtVersion, 1);
  ASSERT_NE(version, nullptr);
  const auto info = headless::ParseVersionInfo(version->data);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->fileVersionMs, 0x00010000u);
  EXPECT_EQ(info->fileVersionLs, 0x00000001u);
  EXPECT_EQ(info->productVersionMs, 0x00010000u);
  EXPECT_EQ(info->productVersionLs, 0x00000001u);
  // One translation, language 0x0804 with code page 1200. In hex, 1200 is 04b0, so its string
  // table is keyed 080404b0.
  EXPECT_EQ(info->translations,
            (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x0804, 1200}}));
  ASSERT_EQ(info->strings.size(), 1u);
  EXPECT_EQ(info->strings[0].first, L"080404b0");
  const auto& values = info->strings[0].second;
  // Looks a value up by name in that single table. A missing name yields "<missing>", so the
  // failure message shows the absence instead of an empty string.
  const auto value = [&](const std::wstring& name) {
    const auto found =
        std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
    return found != values.end() ? found->second : L"<missing>";
  };
  EXPECT_EQ(value(L"FileDescription"), L"ORVIK-OTA-TOOLS");
  EXPECT_EQ(value(L"FileVersion"), L"1.0.0.1");
  EXPECT_EQ(value(L"ProductVersion"), L"1.0.0.1");
  EXPECT_EQ(value(L"InternalName"), L"ORVIK-OTA-TOOLS.exe");
  EXPECT_EQ(value(L"OriginalFilename"), L"ORVIK-OTA-TOOLS.exe");
}

}  // namespace
