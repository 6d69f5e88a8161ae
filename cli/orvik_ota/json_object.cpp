/*
 * Builds one JSON object in a string as members are added. Each setter writes its key and value at
 * once and returns the object for chaining. Key opens the brace at the first member and puts a
 * comma before each later one, so body_ never holds the closing brace until Line adds it.
 */
#include "cli/orvik_ota/json_object.h"

#include "transcript/transcript.h"

namespace orvik_ota {

void JsonObject::Key(std::string_view key) {
  body_ += body_.empty() ? "{" : ",";
  transcript::AppendJsonString(body_, key);
  body_ += ':';
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value) {
  Key(key);
  transcript::AppendJsonString(body_, value);
  return *this;
}

JsonObject& JsonObject::OptionalText(std::string_view key,
                                     const std::optional<std::string>& value) {
  // An absent value writes null, so the key is still present.
  if (value) return Text(key, std::string_view(*value));
  Key(key);
  body_ += "null";
  return *this;
}

JsonObject& JsonObject::Number(std::string_view key, long long value) {
  Key(key);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::OptionalNumber(std::string_view key,
                                       const std::optional<long long>& value) {
  if (value) return Number(key, *value);
  Key(key);
  body_ += "null";
  return *this;
}

JsonObject& JsonObject::Flag(std::string_view key, bool value) {
  Key(key);
  body_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::Texts(std::string_view key, const std::vector<std::string>& values) {
  Key(key);
  body_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) body_ += ',';
    // Strings are escaped by the transcript's JSON writer, the same as keys.
    transcript::AppendJsonString(body_, values[i]);
  }
  body_ += ']';
  return *this;
}

JsonObject& JsonObject::Numbers(std::string_view key, const std::vector<unsigned>& values) {
  Key(key);
  body_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) body_ += ',';
    body_ += std::to_string(values[i]);
  }
  body_ += ']';
  return *this;
}

std::string JsonObject::Line() const {
  // With no members this gives "{}" and the line end.
  return (body_.empty() ? std::string("{") : body_) + "}\n";
}

}  // namespace orvik_ota
