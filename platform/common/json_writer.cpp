#include "platform/common/json_writer.h"

#include <cstdio>

namespace platform {

namespace {

// The length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t least = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.front());
    const std::size_t length = Utf8Length(text);
    if (length == 0) {
      out += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    if (length > 1) {
      out.append(text.substr(0, length));
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
    text.remove_prefix(length);
  }
  return out + "\"";
}

JsonObject& JsonObject::Member(std::string_view name, std::string_view json) {
  if (!members_.empty()) members_ += ',';
  members_ += JsonString(name);
  members_ += ':';
  members_ += json;
  return *this;
}

JsonObject& JsonObject::String(std::string_view name, std::string_view value) {
  return Member(name, JsonString(value));
}

JsonObject& JsonObject::StringOrNull(std::string_view name, std::string_view value) {
  return value.empty() ? Null(name) : String(name, value);
}

JsonObject& JsonObject::Null(std::string_view name) { return Member(name, "null"); }

JsonObject& JsonObject::Bool(std::string_view name, bool value) { return Member(name, value ? "true" : "false"); }

JsonObject& JsonObject::Int(std::string_view name, long value) { return Member(name, std::to_string(value)); }

JsonObject& JsonObject::Object(std::string_view name, const JsonObject& value) { return Member(name, value.Text()); }

JsonObject& JsonObject::Strings(std::string_view name, std::initializer_list<std::string_view> values) {
  std::string list = "[";
  for (std::string_view v : values) {
    if (list.size() > 1) list += ',';
    list += JsonString(v);
  }
  return Member(name, list + "]");
}

}  // namespace platform
