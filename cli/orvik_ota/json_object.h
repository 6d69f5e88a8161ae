// One JSON object on one line, its members in the order they are added: what --json
// writes. Texts are UTF-8 and written as they are, with only what JSON requires escaped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik_ota {

class JsonObject {
 public:
  JsonObject& Text(std::string_view key, std::string_view value);
  // Null when there is none.
  JsonObject& OptionalText(std::string_view key, const std::optional<std::string>& value);
  JsonObject& Number(std::string_view key, long long value);
  JsonObject& OptionalNumber(std::string_view key, const std::optional<long long>& value);
  JsonObject& Flag(std::string_view key, bool value);
  JsonObject& Texts(std::string_view key, const std::vector<std::string>& values);
  JsonObject& Numbers(std::string_view key, const std::vector<unsigned>& values);

  // The object and its line's end.
  std::string Line() const;

 private:
  void Key(std::string_view key);

  std::string body_;
};

}  // namespace orvik_ota
