/*
 * Parses a HID report descriptor one item at a time. A global state (usage page, report size,
 * report id) is kept with a bounded push/pop stack, and the local usages are collected between
 * main items. Run loops NextItem then Apply until the bytes run out, and any truncated item,
 * unbalanced collection or pop, or exceeded bound fails the whole parse with nullopt. Each
 * Collection opened at depth 0 becomes one TopLevelCollection, and Feature items inside it add
 * value capabilities to the last one.
 */
#include "platform/linux/report_descriptor.h"

#include <array>

namespace hidraw {
namespace {

enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

enum MainTag : std::uint8_t {
  kInput = 8,
  kOutput = 9,
  kFeature = 11,
  kCollection = 10,
  kEndCollection = 12
};
enum GlobalTag : std::uint8_t {
  kUsagePage = 0,
  kReportSize = 7,
  kReportId = 8,
  kPush = 10,
  kPop = 11
};
enum LocalTag : std::uint8_t { kUsage = 0, kUsageMinimum = 1 };

// A long item: a data-size byte and a tag byte follow the prefix, then the data.
constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr std::uint32_t kConstant = 0x01;
constexpr std::uint32_t kVariable = 0x02;

struct GlobalState {
  std::uint16_t usagePage = 0;
  std::uint32_t reportSize = 0;
  std::uint8_t reportId = 0;
};

// A usage as the local state keeps it: its page when the item named one (32-bit usage).
struct LocalUsage {
  std::optional<std::uint16_t> page;
  std::uint16_t usage = 0;
};

struct Item {
  std::uint8_t type = 0;
  std::uint8_t tag = 0;
  std::uint32_t data = 0;
  std::size_t size = 0;
};

class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> descriptor) : bytes_(descriptor) {}

  std::optional<std::vector<TopLevelCollection>> Run() {
    while (at_ < bytes_.size()) {
      const auto item = NextItem();
      if (!item) return std::nullopt;
      if (!Apply(*item)) return std::nullopt;
    }
    if (depth_ != 0) return std::nullopt;
    return std::move(collections_);
  }

 private:
  // Nullopt for an item cut short; long items are read past and give no item of use.
  std::optional<Item> NextItem() {
    // The short-item prefix packs a size code in bits 0-1, a type in bits 2-3 and a tag in bits
    // 4-7: 0x75 0x08 is size code 1, global, tag 7 (report size) with data 8.
    const std::uint8_t prefix = bytes_[at_++];
    if (prefix == kLongItemPrefix) {
      // at_ is already past the prefix and never past the end, so the subtraction cannot wrap.
      if (bytes_.size() - at_ < 2) return std::nullopt;
      const std::size_t size = bytes_[at_];
      at_ += 2;
      if (bytes_.size() - at_ < size) return std::nullopt;
      at_ += size;
      // Type 0xFF matches no case in Apply and is ignored.
      return Item{0xFF, 0, 0, 0};
    }
    // Size code 3 means four bytes, not three.
    static constexpr std::array<std::size_t, 4> kSizes = {0, 1, 2, 4};
    Item item{static_cast<std::uint8_t>((prefix >> 2) & 3), static_cast<std::uint8_t>(prefix >> 4),
              0, kSizes[prefix & 3]};
    if (bytes_.size() - at_ < item.size) return std::nullopt;
    for (std::size_t i = 0; i < item.size; ++i) {
      // Little-endian: the bytes 0x2C 0x62 give 0x622C.
      item.data |= static_cast<std::uint32_t>(bytes_[at_ + i]) << (8 * i);
    }
    at_ += item.size;
    return item;
  }

  bool Apply(const Item& item) {
    switch (item.type) {
      case kMain:
        return ApplyMain(item);
      case kGlobal:
        return ApplyGlobal(item);
      case kLocal:
        ApplyLocal(item);
        return true;
      default:
        return true;  // reserved and long items
    }
  }

  bool ApplyGlobal(const Item& item) {
    switch (item.tag) {
      case kUsagePage:
        // A four-byte page keeps only its low 16 bits.
        global_.usagePage = static_cast<std::uint16_t>(item.data);
        return true;
      case kReportSize:
        global_.reportSize = item.data;
        return true;
      case kReportId:
        // Report id 0 is reserved: a descriptor that names it is malformed.
        if (item.data == 0 || item.data > 0xFF) return false;
        global_.reportId = static_cast<std::uint8_t>(item.data);
        return true;
      case kPush:
        // Push past kMaxPushDepth fails the whole descriptor.
        if (stack_.size() >= kMaxPushDepth) return false;
        stack_.push_back(global_);
        return true;
      case kPop:
        // A pop with nothing pushed is malformed.
        if (stack_.empty()) return false;
        global_ = stack_.back();
        stack_.pop_back();
        return true;
      default:
        return true;
    }
  }

  void ApplyLocal(const Item& item) {
    if (item.tag != kUsage && item.tag != kUsageMinimum) return;
    // A range is counted once, by its first usage; the maximum adds nothing.
    LocalUsage usage{std::nullopt, static_cast<std::uint16_t>(item.data)};
    // A four-byte usage carries its page in the high half: 0xFF000001 gives page 0xFF00, usage 1.
    if (item.size == 4) usage.page = static_cast<std::uint16_t>(item.data >> 16);
    // Usages past the cap are dropped silently; it is the feature values past the cap that fail
    // the parse.
    if (usages_.size() < kMaxFeatureValues) usages_.push_back(usage);
  }

  std::uint16_t PageOf(const LocalUsage& usage) const {
    // A usage without its own page takes the global page current at the main item, not the one
    // when the usage was read.
    return usage.page.value_or(global_.usagePage);
  }

  bool ApplyMain(const Item& item) {
    bool ok = true;
    if (item.tag == kCollection) {
      ok = OpenCollection();
    } else if (item.tag == kEndCollection) {
      // An End Collection with none open is malformed.
      ok = depth_ > 0;
      if (ok) --depth_;
    } else if (item.tag == kFeature) {
      ok = AddFeature(item.data);
    }
    // Every main item ends the local state it used.
    usages_.clear();
    return ok;
  }

  bool OpenCollection() {
    if (depth_ >= kMaxCollectionDepth) return false;
    if (depth_ == 0) {
      if (collections_.size() >= kMaxTopLevelCollections) return false;
      TopLevelCollection collection;
      // The first local usage names the collection; without one, the usage stays 0 and the page is
      // the global one.
      if (!usages_.empty()) {
        collection.usagePage = PageOf(usages_.front());
        collection.usage = usages_.front().usage;
      } else {
        collection.usagePage = global_.usagePage;
      }
      collections_.push_back(std::move(collection));
    }
    ++depth_;
    return true;
  }

  bool AddFeature(std::uint32_t flags) {
    // A main item outside every collection belongs to no interface.
    if (depth_ == 0 || collections_.empty()) return false;
    // Constant, Array or one-bit items add nothing but are not errors.
    if ((flags & kConstant) != 0 || (flags & kVariable) == 0 || global_.reportSize <= 1) {
      return true;
    }
    auto& values = collections_.back().featureValues;
    const auto add = [&](std::uint16_t page, std::uint16_t usage) {
      if (values.size() >= kMaxFeatureValues) return false;
      values.push_back({page, usage, global_.reportId});
      return true;
    };
    // A value without any usage still counts once, as usage 0.
    if (usages_.empty()) return add(global_.usagePage, 0);
    for (const auto& usage : usages_) {
      // Exceeding kMaxFeatureValues fails the whole descriptor, not just this item.
      if (!add(PageOf(usage), usage.usage)) return false;
    }
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  GlobalState global_;
  std::vector<GlobalState> stack_;
  std::vector<LocalUsage> usages_;
  std::size_t depth_ = 0;
  std::vector<TopLevelCollection> collections_;
};

}  // namespace

std::optional<std::vector<TopLevelCollection>> ParseReportDescriptor(
    std::span<const std::uint8_t> descriptor) {
  return Parser(descriptor).Run();
}

}  // namespace hidraw
