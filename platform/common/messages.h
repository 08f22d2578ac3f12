#pragma once
// Messages in two languages for the command-line tools and the service (the
// request tool, the MQTT bridge, modemswitchd's log): every text is a whole
// sentence in Russian and in English with named placeholders, so that a
// translation never glues pieces of sentences together in the other
// language's word order.

#include <initializer_list>
#include <string>
#include <utility>

namespace platform {

// One text in both languages (UTF-8).
struct Text {
  const char* ru;
  const char* en;
};

using Fill = std::initializer_list<std::pair<const char*, std::string>>;

// The text in the chosen language with each {name} replaced by its value.
std::string Say(bool russian, const Text& text, Fill fill = {});

// Appends a help line in two columns: left padded to width characters (not
// bytes), right broken at its own line ends and indented under itself.
void HelpColumns(std::string& out, const std::string& left, const std::string& right, std::size_t width);

// Whether the POSIX locale asks for Russian messages, as gettext would
// choose: the first of LC_ALL, LC_MESSAGES and LANG that is set decides.
bool RussianLocale();

}  // namespace platform
