#include "platform/common/command_line.h"

namespace platform {

std::string UnknownArgumentMessage(const std::string& arg, bool russian) {
  return Say(russian, {"неизвестный аргумент «{arg}»", "unknown argument \"{arg}\""}, {{"arg", arg}});
}

std::string TakesNoValueMessage(const char* option, bool russian) {
  return Say(russian, {"параметр {option} не принимает значения", "option {option} takes no value"},
             {{"option", option}});
}

std::string NeedsValueMessage(const std::string& option, bool russian) {
  return Say(russian, {"после {option} нужно значение", "option {option} needs a value"}, {{"option", option}});
}

std::string GivenTwiceMessage(const char* option, bool russian) {
  return Say(russian, {"параметр {option} указан дважды", "option {option} given twice"}, {{"option", option}});
}

std::string OptionHelpName(const char* longName, const char* shortName, const Text& valueName, bool russian) {
  std::string left = shortName ? std::string(shortName) + ", " + longName : std::string(longName);
  if (valueName.en) left += " " + Say(russian, valueName);
  return left;
}

void AppendExitCodesHelp(std::string& out, const ExitMeaning* meanings, std::size_t count, bool russian) {
  out += Say(russian, {"\nКоды завершения:\n", "\nExit codes:\n"});
  for (std::size_t i = 0; i < count; ++i)
    HelpColumns(out, std::to_string(meanings[i].code), Say(russian, meanings[i].text), 3);
}

}  // namespace platform
