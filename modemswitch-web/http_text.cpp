/*
 * Picks single values out of form bodies, Cookie headers and Accept-Language headers. The three
 * public functions work alike: they cut the piece before the next separator off the front of a
 * string_view, examine it, and go on until nothing is left. Text they return is a string of its
 * own, so it outlives the input. No state is kept between calls.
 */
#include "modemswitch-web/http_text.h"

namespace web {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fails as a whole on one bad escape, so a caller never gets a half-decoded value.
std::optional<std::string> FormDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must be inside the text: "%41" has size 3 and gives 4 * 16 + 1 = 65, "A"; "%4"
      // has size 2 and is refused.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      // Skips the two digits; the loop's own step passes the percent sign.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A weight "q=0.8" as thousandths; -1 when it cannot be read.
int Weight(std::string_view text) {
  text = Trim(text);
  if (text.size() < 3 || Lower(text[0]) != 'q' || text[1] != '=') return -1;
  text.remove_prefix(2);
  if (text[0] != '0' && text[0] != '1') return -1;
  int value = (text[0] - '0') * 1000;
  if (text.size() == 1) return value;
  // At most a digit, a point and three decimals, so scale is still at least 1 for the last digit.
  // "q=0.85" gives 0 + 8 * 100 + 5 * 10 = 850.
  if (text[1] != '.' || text.size() > 5) return -1;
  int scale = 100;
  for (std::size_t i = 2; i < text.size(); ++i, scale /= 10) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value += (text[i] - '0') * scale;
  }
  // Catches what the first digit let through: "q=1.5" adds up to 1500.
  return value > 1000 ? -1 : value;
}

}  // namespace

std::optional<std::string> FormField(std::string_view body, std::string_view name) {
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    auto key = FormDecode(pair.substr(0, eq));
    // A name that cannot be decoded is passed over, while a bad value under the right name ends
    // the search with nothing.
    if (!key || *key != name) continue;
    // A field without "=" counts as present and empty.
    return FormDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
  }
  return std::nullopt;
}

std::optional<std::string> CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t semi = header.find(';');
    const std::string_view pair = Trim(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    if (Trim(pair.substr(0, eq)) != name) continue;
    std::string_view value = Trim(pair.substr(eq + 1));
    // The size test keeps a lone quote from being taken for both ends of a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

bool PrefersRussian(std::string_view header) {
  // -1 means the language was not named, which differs from 0, a language refused with "q=0".
  int russian = -1;
  int english = -1;
  bool russianFirst = false;
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    const std::size_t semi = item.find(';');
    std::string_view tag = Trim(item.substr(0, semi));
    int weight = 1000;
    if (semi != std::string_view::npos) {
      weight = Weight(item.substr(semi + 1));
      // Only this entry is dropped; the rest of the header still counts.
      if (weight < 0) continue;
    }
    const std::size_t dash = tag.find('-');
    std::string primary;
    for (char c : tag.substr(0, dash)) primary += Lower(c);
    if (primary == "ru") {
      if (weight > russian) {
        russian = weight;
        // Set only while English has not been seen. In "en;q=0.8, ru;q=0.8" English is already 800
        // when Russian comes, so the flag stays false and the tie goes to English.
        if (english < 0) russianFirst = true;
      }
    } else if (primary == "en" || primary == "*") {
      if (weight > english) {
        english = weight;
        if (russian < 0) russianFirst = false;
      }
    }
  }
  if (russian <= 0) return false;
  if (russian != english) return russian > english;
  return russianFirst;
}

}  // namespace web
