#pragma once
// The few pieces of HTTP text the page reads itself; everything else (the
// request line, the headers, the chunks) is the HTTP library's.

#include <optional>
#include <string>
#include <string_view>

namespace web {

// The value of field name in an application/x-www-form-urlencoded body,
// decoded ("+" is a space, "%XX" a byte); the first one counts. Nothing when
// the field is missing or its value is badly encoded.
std::optional<std::string> FormField(std::string_view body, std::string_view name);

// The value of cookie name in a Cookie header ("a=1; b=2"), as sent; the
// first one counts. Nothing when it is missing.
std::optional<std::string> CookieValue(std::string_view header, std::string_view name);

// Whether an Accept-Language header prefers Russian to English: the
// language of the highest weight among "ru" and "en" (with their regions,
// "ru-RU"), the earlier one on a tie; "*" stands for English. Without either,
// or with a header that cannot be read, English.
bool PrefersRussian(std::string_view acceptLanguage);

}  // namespace web
