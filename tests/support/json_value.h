// A small reader of one JSON value, for tests that check what a program writes for other
// programs: objects, arrays, strings, integers, booleans and null. Nullopt for anything
// that is not one whole JSON value.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "texts/utf8.h"

namespace testing_support {

// The forward declaration lets JsonValue hold arrays of itself. Objects sit behind shared_ptr so
// the map never holds an incomplete type.
struct JsonValue;
using JsonObjectValue = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

struct JsonValue {
  std::variant<std::nullptr_t, bool, std::int64_t, std::string, JsonArray,
               std::shared_ptr<JsonObjectValue>>
      value;

  bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
  // Each accessor returns nullptr when the value holds another kind.
  const std::string* Text() const { return std::get_if<std::string>(&value); }
  const std::int64_t* Number() const { return std::get_if<std::int64_t>(&value); }
  const bool* Flag() const { return std::get_if<bool>(&value); }
  const JsonArray* Array() const { return std::get_if<JsonArray>(&value); }
  const JsonObjectValue* Object() const {
    const auto* object = std::get_if<std::shared_ptr<JsonObjectValue>>(&value);
    return object != nullptr ? object->get() : nullptr;
  }
  // The member of an object; null when there is none.
  const JsonValue* Member(const std::string& key) const {
    const JsonObjectValue* object = Object();
    if (object == nullptr) return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &found->second;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Parses one value, skips trailing whitespace, then requires the end of the text. "1 x"
  // therefore gives nullopt.
  std::optional<JsonValue> Whole() {
    auto value = Value();
    Space();
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // Skips whitespace first, so each punctuation check also tolerates spacing.
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  bool Word(std::string_view word) {
    Space();
    // substr stops at the end of the text, so a short tail fails the comparison instead of
    // overrunning.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      // simple and meant line up by index: 'n' at index 5 becomes '\n'.
      const std::string_view simple = "\"\\/bfnrt";
      const std::string_view meant = "\"\\/\b\f\n\r\t";
      if (const auto i = simple.find(e); i != std::string_view::npos) {
        out += meant[i];
      } else if (e == 'u' && at_ + 4 <= text_.size()) {
        const auto code = std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16);
        at_ += 4;
        texts::AppendUtf8(out, static_cast<char32_t>(code));
      } else {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<JsonValue> Value() {
    Space();
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c == '"') {
      auto text = String();
      if (!text) return std::nullopt;
      return JsonValue{std::move(*text)};
    }
    if (c == '{') {
      ++at_;
      auto object = std::make_shared<JsonObjectValue>();
      // "{}" is an empty object. Otherwise members are read until a comma no longer follows.
      if (Take('}')) return JsonValue{object};
      do {
        auto key = String();
        if (!key || !Take(':')) return std::nullopt;
        auto value = Value();
        // emplace fails on a repeated key, so duplicates reject the whole value.
        if (!value || !object->emplace(*key, std::move(*value)).second) return std::nullopt;
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
      return JsonValue{object};
    }
    if (c == '[') {
      ++at_;
      JsonArray array;
      if (Take(']')) return JsonValue{array};
      do {
        auto value = Value();
        if (!value) return std::nullopt;
        array.push_back(std::move(*value));
      } while (Take(','));
      if (!Take(']')) return std::nullopt;
      return JsonValue{std::move(array)};
    }
    if (Word("true")) return JsonValue{true};
    if (Word("false")) return JsonValue{false};
    if (Word("null")) return JsonValue{nullptr};
    // Only integers are read: an optional minus, then at least one digit. "-42" gives -42, while
    // "-" alone fails. "1.5" leaves ".5" unread, so Whole or the enclosing Take fails.
    std::size_t end = at_;
    if (end < text_.size() && text_[end] == '-') ++end;
    const std::size_t digits = end;
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    if (end == digits) return std::nullopt;
    const auto number = std::stoll(std::string(text_.substr(at_, end - at_)));
    at_ = end;
    return JsonValue{static_cast<std::int64_t>(number)};
  }

  // text_ is only a view, so the text passed to the constructor must outlive the reader.
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace testing_support
