// The text table as the translation files build it: every text in every language, the
// same placeholders in each, the Chinese exactly the programs' own, and the window's
// templates and strings written in the texts of their language.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/headless/resource_formats.h"
#include "platform/headless/ui_resource_file.h"
#include "res/resource.h"
#include "support/in_language.h"
#include "texts/text_table.h"
#include "texts/texts.h"

namespace {

using texts::TextId;

// Every TextId from 0 to kTextCount - 1, built by casting indexes, so the enum's values are taken
// as consecutive from zero.
std::vector<TextId> AllIds() {
  std::vector<TextId> ids;
  for (std::size_t i = 0; i < texts::kTextCount; ++i) ids.push_back(static_cast<TextId>(i));
  return ids;
}

// Collects the text between each '{' and the next '}'. A '{' with no later '}' is skipped and a
// repeated name counts once. For "{a{b}" the first '{' gives "a{b" and the second gives "b", so
// nesting yields both names.
std::set<std::wstring> Placeholders(std::wstring_view text) {
  std::set<std::wstring> names;
  for (std::size_t open = text.find(L'{'); open != std::wstring_view::npos;
       open = text.find(L'{', open + 1)) {
    const std::size_t close = text.find(L'}', open);
    if (close != std::wstring_view::npos) names.emplace(text.substr(open + 1, close - open - 1));
  }
  return names;
}

// English at kEnglish is the reference: every language needs a non-empty text for each id, with
// the same set of placeholder names as the English text.
TEST(TextTable, EveryLanguageHasEveryTextWithTheSamePlaceholders) {
  const auto table = texts::LanguageTable();
  ASSERT_GE(table.size(), 2u);
  EXPECT_EQ(table[texts::kEnglish].tag, "en");
  for (const auto& language : table) {
    for (const TextId id : AllIds()) {
      // The trace names the language tag and the text id, so a failure points at one entry.
      SCOPED_TRACE(std::string(language.tag) + " " + std::string(texts::TextIdName(id)));
      const std::wstring_view text = language.texts[static_cast<std::size_t>(id)];
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(Placeholders(text),
                Placeholders(table[texts::kEnglish].texts[static_cast<std::size_t>(id)]));
    }
  }
}

// The programs' texts as they have always been shown in Chinese.
TEST(TextTable, TheChineseIsTheProgramsOwn) {
  // Each case compares TextIn for the Chinese index with the exact wide string, punctuation and
  // trailing spaces included.
  const struct {
    TextId id;
    const wchar_t* chinese;
  } cases[] = {
      {TextId::mainCaption, L"Talvex-Varno系列鼠标升级包(1.3.8.3.6.3)-kx5107"},
      {TextId::mouseUpgradeButton, L"鼠标升级"},
      {TextId::receiver1KUpgradeButton, L"1K接收器升级"},
      {TextId::receiver8KUpgradeButton, L"8K接收器升级"},
      {TextId::checkButton, L"check"},
      {TextId::cancelButton, L"取消"},
      {TextId::aboutMenuEntry, L"关于 ORVIK-OTA-TOOLS(&A)..."},
      {TextId::aboutCaption, L"关于 ORVIK-OTA-TOOLS"},
      {TextId::aboutVersion, L"ORVIK-OTA-TOOLS，1.0 版"},
      {TextId::aboutCopyright, L"Copyright (C) 2026"},
      {TextId::aboutOkButton, L"确定"},
      {TextId::notice, L"升级过程中请不要拔出当前升级的鼠标/接收器，直到升级成功。"},
      {TextId::upgradeSucceeded, L"升级成功"},
      {TextId::upgradeFailed, L"升级失败"},
      {TextId::closeDuringUpgradeQuestion,
       L"升级尚未完成，现在关闭会中断升级，设备可能无法使用。确定要关闭吗？"},
      {TextId::upgradeBlocksShutdown, L"正在升级设备固件，请勿关机"},
      {TextId::tooManyMice, L"插入的鼠标超过2个，请拔出暂时不要升级的鼠标"},
      {TextId::noMouse, L"请插入鼠标"},
      {TextId::mouseUpgradeFailed, L"鼠标升级失败"},
      {TextId::tooMany1KReceivers, L"插入的1K接收器超过2个，请拔出暂时不要升级的接收器"},
      {TextId::no1KReceiver, L"请插入1K接收器"},
      {TextId::receiver1KUpgradeFailed, L"1K接收器升级失败"},
      {TextId::tooMany8KReceivers, L"插入的8K接收器超过2个，请拔出暂时不要升级的接收器"},
      {TextId::no8KReceiver, L"请插入8K接收器"},
      {TextId::receiver8KUpgradeFailed, L"8K接收器升级失败"},
      {TextId::receiver1KUpgradeStarting, L"1K接收器开始升级"},
      {TextId::receiver8KUpgradeStarting, L"8K接收器开始升级"},
      {TextId::verifyFailed, L"检验失败"},
      {TextId::resourceNotFound, L"没有找到资源 "},
      {TextId::resourceNotLoaded, L"加载资源失败 "},
      {TextId::resourceNotLocked, L"不能加载内存 "},
      {TextId::unsupportedMouse, L"不支持此鼠标升级 "},
      {TextId::standInFirmware, L"此版本内置的是测试固件，不能用于升级真实设备"},
      {TextId::sleepCutUpgrade,
       L"升级过程中电脑进入了休眠，升级被中断。请保持电脑唤醒，再次点击升级按钮；停留在启动模式的接"
       L"收器可用“check”按钮恢复。"},
      {TextId::anotherCopyRunning, L"本机上已有另一个升级程序在运行。请先关闭它，或等它完成升级。"},
  };
  const std::size_t chinese = texts::ChineseLanguage();
  // Chinese must be its own index; otherwise every case would be checked against English texts.
  ASSERT_NE(chinese, texts::kEnglish);
  for (const auto& c : cases) {
    EXPECT_EQ(texts::TextIn(chinese, c.id), c.chinese) << texts::TextIdName(c.id);
  }
  // The mouse's start text, for each mouse the program has images for.
  const support::InLanguage scope(chinese);
  // Each model string fills the model placeholder in turn, and the result must be the model
  // followed by the Chinese suffix.
  for (const wchar_t* model : {L"T81-3395", L"T81-3950", L"T82-3395", L"T82-3950"}) {
    EXPECT_EQ(texts::Format(TextId::mouseUpgradeStarting, {{L"model", model}}),
              std::wstring(model) + L"鼠标开始升级");
  }
}

// A value is put in without being scanned again, so a value of "{model}" stays literal instead of
// being filled a second time.
TEST(TextTable, PlaceholdersAreFilledOnceEach) {
  const support::InLanguage english(texts::kEnglish);
  EXPECT_EQ(texts::Format(TextId::mouseUpgradeStarting, {{L"model", L"{model}"}}),
            L"Updating mouse {model}");
  // Utf8Format takes UTF-8 names and values and fills each one. In the next check a placeholder
  // given no value stays as written, "{status}".
  EXPECT_EQ(texts::Utf8Format(TextId::otaRecoverSent,
                              {{"device", "8K receiver"}, {"node", "/dev/hidraw3"}}),
            "recover: sent the closing report to the 8K receiver at /dev/hidraw3");
  // A value left unnamed stays as the translator wrote it.
  EXPECT_EQ(texts::Utf8Format(TextId::otaFinalStatus, {}), "final status: {status}");
}

// Each template and string of the resource script holds the texts of its language.
TEST(TextTable, TheWindowsResourcesHoldTheTextsOfTheirLanguage) {
  // The compiled resource file is parsed into records, each with a type, a name, a language and
  // data.
  const auto records = headless::ParseResFile(headless::UiResourceFile());
  ASSERT_TRUE(records.has_value());
  // Each resource language id is paired with the table language whose texts its records must hold.
  const struct {
    std::uint16_t resourceLanguage;
    std::size_t language;
  } languages[] = {{0x0804, texts::ChineseLanguage()}, {0x0409, texts::kEnglish}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.resourceLanguage);
    // The text for an id in this pass's language, as an owned wide string for comparison.
    auto text = [&](TextId id) { return std::wstring(texts::TextIn(language.language, id)); };
    // Counts the records checked in this language: the string block, the main dialog and the about
    // box, for three in all.
    int found = 0;
    for (const auto& record : *records) {
      if (record.language != language.resourceLanguage) continue;
      // String resources sit in blocks of 16, each block's ordinal being the id shifted right by 4
      // plus 1; an id of 101, for example, lies in block 7. StringFromBlock then picks the string
      // out of that block.
      if (record.type.ordinal == headless::kRtString &&
          record.name.ordinal == (IDS_ABOUTBOX >> 4) + 1) {
        EXPECT_EQ(headless::StringFromBlock(record.data, IDS_ABOUTBOX),
                  text(TextId::aboutMenuEntry));
        ++found;
      }
      if (record.type.ordinal != headless::kRtDialog) continue;
      const auto dialog = headless::ParseDialogTemplate(record.data);
      ASSERT_TRUE(dialog.has_value());
      std::vector<std::pair<std::uint32_t, std::wstring>> labels;
      for (const auto& item : dialog->items) {
        // Only items titled with text are kept, in template order; items titled by an ordinal are
        // left out.
        if (!item.title.ordinal) labels.emplace_back(item.id, item.title.text);
      }
      if (record.name.ordinal == IDD_ORVIKOTATOOLS_DIALOG) {
        EXPECT_EQ(dialog->title, text(TextId::mainCaption));
        // The expected labels in template order: control 2 carries the cancel text, while the
        // progress, status and notice controls carry empty titles.
        const std::vector<std::pair<std::uint32_t, std::wstring>> want{
            {2, text(TextId::cancelButton)},
            {IDC_MOUSE_UPGRADE, text(TextId::mouseUpgradeButton)},
            {IDC_MOUSE_PROGRESS, L""},
            {IDC_RECEIVER_1K_UPGRADE, text(TextId::receiver1KUpgradeButton)},
            {IDC_RECEIVER_1K_PROGRESS, L""},
            {IDC_RECEIVER_8K_UPGRADE, text(TextId::receiver8KUpgradeButton)},
            {IDC_RECEIVER_8K_PROGRESS, L""},
            {IDC_STATUS, L""},
            {IDC_NOTICE, L""},
            {IDC_CHECK, text(TextId::checkButton)}};
        EXPECT_EQ(labels, want);
        ++found;
      }
      if (record.name.ordinal == IDD_ABOUTBOX) {
        EXPECT_EQ(dialog->title, text(TextId::aboutCaption));
        // IDC_STATIC is cast to the item id type for comparison. Both static texts share that id,
        // so their order in the template decides the match.
        const auto staticId = static_cast<std::uint32_t>(IDC_STATIC);
        const std::vector<std::pair<std::uint32_t, std::wstring>> want{
            {staticId, text(TextId::aboutVersion)},
            {staticId, text(TextId::aboutCopyright)},
            {1, text(TextId::aboutOkButton)}};
        EXPECT_EQ(labels, want);
        ++found;
      }
    }
    EXPECT_EQ(found, 3);
  }
}

}  // namespace
