/*
 * Checks how firmware images are loaded and chosen, against a simulated resource table and a
 * headless record of message boxes. LoadFirmwareImage is run for each of the nine catalogued
 * images and for each injected failure step. A failure must show its text in exactly one box and
 * yield an empty optional, while other ids stay unaffected. The sim replace and fail calls change
 * what later loads see until they are lifted or the fixture resets. SelectMouseImage and
 * SelectReceiver8KImage are checked as pure table choices that read no resource and show no box.
 */
#include "update/firmware_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/embedded/program_resources.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/testing/test_controls.h"
#include "platform/headless/ui_headless.h"
#include "platform/os.h"
#include "sim/machine/resources_sim.h"

namespace {

using os::ResourceLookup;

// Resets the simulated resources and the headless UI on both sides of every test, so the box and
// lookup records checked below hold only that test's own calls.
class FirmwareCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetResources();
    headless::ResetUi();
    headless::ScriptTheUser();
  }
  void TearDown() override {
    headless::ResetUi();
    sim::ResetResources();
  }
};

struct CatalogueEntry {
  std::uint16_t id;
  std::uint32_t size;
};

// The nine images and their sizes, as the devices in the field take them.
const CatalogueEntry kCatalogue[] = {
    {283, 101704}, {284, 103484}, {285, 101708}, {286, 103484}, {276, 71836},
    {255, 63576},  {250, 64016},  {277, 29068},  {278, 18620},
};

// Runs each test below once per catalogue row, and the instantiation names each run by its id, for
// example Catalogue/EachImage.SizeIsNoWholeNumberOfObjects/283.
class EachImage : public FirmwareCatalogue, public ::testing::WithParamInterface<CatalogueEntry> {};

TEST_P(EachImage, LoadsByIntegerIdWithItsSizeAndNoMessage) {
  const auto [id, size] = GetParam();
  const auto image = LoadFirmwareImage(id);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size, size);
  EXPECT_NE(image->data, nullptr);
  EXPECT_TRUE(headless::MessageBoxesShown().empty());
  // Exactly one lookup, for the id asked: a load reads its own entry and no other.
  EXPECT_EQ(sim::ResourceLookups(), std::vector<std::uint16_t>{id});

  // The bytes are the executable's own, not a copy: a second load yields the same address.
  const auto again = LoadFirmwareImage(id);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->data, image->data);
}

// 4096 is the same step that spaces object offsets in the object-create report. For example,
// 101704 is 24 whole objects plus 3400 bytes, so every catalogued image ends in a partial object.
TEST_P(EachImage, SizeIsNoWholeNumberOfObjects) {
  EXPECT_NE(GetParam().size % 4096, 0u);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EachImage, ::testing::ValuesIn(kCatalogue),
                         [](const auto& p) { return std::to_string(p.param.id); });

// 57 and 59 are the data bytes per report of the two second-image streams: 29068 = 509 × 57 + 55
// and 18620 = 315 × 59 + 35, so neither stream's last data report is full.
TEST_F(FirmwareCatalogue, SecondStageImagesAreNoWholeNumberOfChunks) {
  EXPECT_NE(LoadFirmwareImage(kImageReceiver8KModel2Second)->size % 57, 0u);
  EXPECT_NE(LoadFirmwareImage(kImageReceiver8KModel3Second)->size % 59, 0u);
}

// Walks the whole embedded table, so an extra or missing entry fails here; both id lists are
// sorted so that only the set is compared, not the table's order.
TEST_F(FirmwareCatalogue, EmbedsExactlyTheNineImagesAsBinInChinesePrc) {
  std::vector<std::uint16_t> ids;
  for (const auto& entry : embedded::ProgramResources()) {
    ids.push_back(entry.id);
    EXPECT_EQ(entry.type, L"BIN") << entry.id;
    EXPECT_EQ(entry.language, 0x0804) << entry.id;
  }
  std::vector<std::uint16_t> expected;
  for (const auto& entry : kCatalogue) expected.push_back(entry.id);
  std::ranges::sort(ids);
  std::ranges::sort(expected);
  EXPECT_EQ(ids, expected);
}

struct TypeCase {
  const wchar_t* type;
  bool found;
};

class TypeName : public FirmwareCatalogue, public ::testing::WithParamInterface<TypeCase> {};

// Type names match ignoring letter case but not length: "bi" and "bins" miss, and so does a
// different type name.
TEST_P(TypeName, MatchesRegardlessOfCase) {
  const auto resource = os::FindEmbeddedResource(kImageReceiver1K, GetParam().type);
  EXPECT_EQ(resource.lookup == ResourceLookup::found, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Types, TypeName,
                         ::testing::Values(TypeCase{L"bin", true}, TypeCase{L"BIN", true},
                                           TypeCase{L"Bin", true}, TypeCase{L"bi", false},
                                           TypeCase{L"bins", false}, TypeCase{L"RCDATA", false}));

TEST_F(FirmwareCatalogue, LoadAsksForTheLowerCaseType) {
  // A replacement answers only to its type "BIN": found through "bin" proves the case fold.
  sim::ReplaceResource(kImageReceiver1K, {1, 2, 3});
  const auto image = LoadFirmwareImage(kImageReceiver1K);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size, 3u);
  // One wrong letter misses even for an id that has a replacement.
  EXPECT_EQ(os::FindEmbeddedResource(kImageReceiver1K, L"bim").lookup, ResourceLookup::notFound);
}

struct FailureCase {
  ResourceLookup failure;
  std::wstring text;
};

class LoadFailure : public FirmwareCatalogue, public ::testing::WithParamInterface<FailureCase> {};

// Each step (not found, not loaded, not locked) has its own text. The injected failure is tied to
// one id, so the neighbouring sensor image still loads and adds no second box.
TEST_P(LoadFailure, ShowsItsTextOnceAndYieldsNothing) {
  sim::FailResource(kImageMouseT82Sensor3950, GetParam().failure);
  EXPECT_FALSE(LoadFirmwareImage(kImageMouseT82Sensor3950).has_value());
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{GetParam().text});

  // Other images are not touched by the fault.
  EXPECT_TRUE(LoadFirmwareImage(kImageMouseT82Sensor3395).has_value());
  EXPECT_EQ(headless::MessageBoxesShown().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Steps, LoadFailure,
                         ::testing::Values(FailureCase{ResourceLookup::notFound, L"没有找到资源 "},
                                           FailureCase{ResourceLookup::notLoaded, L"加载资源失败 "},
                                           FailureCase{ResourceLookup::notLocked,
                                                       L"不能加载内存 "}));

// 251 lies between the catalogued ids 250 and 255 but is not embedded; it fails with the same text
// as an injected not-found.
TEST_F(FirmwareCatalogue, AnIdThatIsNotEmbeddedIsNotFound) {
  EXPECT_FALSE(LoadFirmwareImage(251).has_value());
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{L"没有找到资源 "});
}

// Failing an id with found lifts the injected failure for that id.
TEST_F(FirmwareCatalogue, LiftedFaultLoadsAgain) {
  sim::FailResource(kImageReceiver8KModel3, ResourceLookup::notLocked);
  EXPECT_FALSE(LoadFirmwareImage(kImageReceiver8KModel3).has_value());
  sim::FailResource(kImageReceiver8KModel3, ResourceLookup::found);
  EXPECT_TRUE(LoadFirmwareImage(kImageReceiver8KModel3).has_value());
}

// A zero-length image still has a non-null pointer and shows no box: failure is signalled only by
// an empty optional, never by size 0 or a null pointer.
TEST_F(FirmwareCatalogue, EmptyImageIsHandedOverLikeAnyOther) {
  sim::ReplaceResource(kImageReceiver8KModel3Second, {});
  const auto image = LoadFirmwareImage(kImageReceiver8KModel3Second);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size, 0u);
  EXPECT_NE(image->data, nullptr);
  EXPECT_TRUE(headless::MessageBoxesShown().empty());
}

// The first load's bytes must outlive the next replacement: they still read 7, 8, 9 after the id
// is replaced by a single byte.
TEST_F(FirmwareCatalogue, ReplacedBytesStayValidAfterAnotherReplacement) {
  sim::ReplaceResource(kImageReceiver8KModel2Second, {7, 8, 9});
  const auto first = LoadFirmwareImage(kImageReceiver8KModel2Second);
  sim::ReplaceResource(kImageReceiver8KModel2Second, {1});
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(first->data, first->data + first->size),
            (std::vector<std::uint8_t>{7, 8, 9}));
  EXPECT_EQ(LoadFirmwareImage(kImageReceiver8KModel2Second)->size, 1u);
}

// While boxes are held, a failing load on a worker must block inside the box until it is
// dismissed. result starts engaged, so its empty value at the end proves that the worker's
// assignment happened.
TEST_F(FirmwareCatalogue, FailureReturnsOnlyAfterTheBoxIsDismissed) {
  headless::HoldMessageBoxes(true);
  sim::FailResource(kImageReceiver8KModel3Second, ResourceLookup::notLoaded);
  std::atomic<bool> returned = false;
  std::optional<FirmwareImage> result = FirmwareImage{};
  std::thread worker([&] {
    result = LoadFirmwareImage(kImageReceiver8KModel3Second);
    returned = true;
  });
  ASSERT_TRUE(headless::WaitForHeldMessageBox(std::chrono::seconds(10)));
  EXPECT_FALSE(returned);
  headless::DismissMessageBox();
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(result.has_value());
}

// One row of the mouse table. An id of 0 together with a non-empty refusal text means that no
// image is chosen.
struct MouseCase {
  std::uint8_t model;
  std::uint8_t sensor;
  std::uint16_t id;
  std::wstring refusal;
};

class MouseSelection : public FirmwareCatalogue, public ::testing::WithParamInterface<MouseCase> {};

// The choice is a table lookup only: no resource is read and no box is shown, so the refusal text
// is left for the caller to show.
TEST_P(MouseSelection, ByModelAndSensorWithoutLookup) {
  const auto [model, sensor, id, refusal] = GetParam();
  const MouseImageChoice choice = SelectMouseImage(model, sensor);
  EXPECT_EQ(choice.id, id);
  EXPECT_EQ(choice.refusalText, refusal);
  EXPECT_TRUE(sim::ResourceLookups().empty());
  EXPECT_TRUE(headless::MessageBoxesShown().empty());
}

// Models 2 and 3 map sensors 0 and 1 to images 283 to 286. Any other sensor on those models gets
// the not-found text, and any other model gets the second refusal text.
INSTANTIATE_TEST_SUITE_P(Table, MouseSelection,
                         ::testing::Values(MouseCase{2, 0, 283, L""}, MouseCase{2, 1, 284, L""},
                                           MouseCase{3, 0, 285, L""}, MouseCase{3, 1, 286, L""},
                                           MouseCase{2, 2, 0, L"没有找到资源 "},
                                           MouseCase{3, 3, 0, L"没有找到资源 "},
                                           MouseCase{3, 255, 0, L"没有找到资源 "},
                                           MouseCase{1, 0, 0, L"不支持此鼠标升级 "},
                                           MouseCase{4, 1, 0, L"不支持此鼠标升级 "},
                                           MouseCase{0, 0, 0, L"不支持此鼠标升级 "}));

// The receiver ids are fixed: 276 for the 1K receiver; 255 and 250 for 8K models 2 and 3; 277 and
// 278 as their second images.
TEST_F(FirmwareCatalogue, ReceiverImagesByModel) {
  EXPECT_EQ(kImageReceiver1K, 276);
  EXPECT_EQ(SelectReceiver8KImage(2), 255);
  EXPECT_EQ(SelectReceiver8KImage(3), 250);
  EXPECT_EQ(kImageReceiver8KModel2Second, 277);
  EXPECT_EQ(kImageReceiver8KModel3Second, 278);
}

}  // namespace
