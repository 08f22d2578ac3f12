// The request tool's command line: the tables of options, verbs and exit
// codes, read by the parser and by the help.

#include "modemswitch-request/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "modemswitch-request/exit_code.h"
#include "modemswitch-request/request_messages.h"
#include "platform/common/command_line.h"

namespace request_tool {

namespace {

using std::chrono::milliseconds;
using platform::Say;
using platform::Text;

// What the parser fills in: the options, and what the checks after the
// last argument need to know of them.
struct Line {
  Options options;
  const char* verbGiven = nullptr;
  bool valueGiven = false;
};

using Option = platform::Option<Line>;

std::string SetAction(Line& line, Options::Action action) {
  line.options.action = action;
  return {};
}

const Option kOptions[] = {
    {"--wait", nullptr, {"СЕКУНДЫ", "SECONDS"},
     {"ждать ответа modemswitch, но не дольше заданного числа\n"
      "секунд (до 86400, можно с дробной частью: 2,5 или 2.5);\n"
      "не дождавшись, снять свой запрос (p1=0)",
      "wait at most SECONDS (up to 86400, a fraction allowed:\n"
      "2.5) for modemswitch; without an answer in time, take the\n"
      "own request back (p1=0)"},
     [](Line& line, const std::string* value, bool russian) -> std::string {
       const std::optional<milliseconds> wait = ParseWaitSeconds(*value);
       if (!wait) return messages::BadWait(russian, *value);
       line.options.wait = *wait;
       line.options.waitText = *value;
       return {};
     }},
    {"--value", nullptr, {"N", "N"},
     {"записать целое число N (1 или больше) вместо 1", "write the whole number N (1 or more) instead of 1"},
     [](Line& line, const std::string* value, bool russian) -> std::string {
       const std::optional<int> number = ParseRequestValue(*value);
       if (!number) return messages::BadValue(russian, *value);
       line.options.value = *number;
       line.valueGiven = true;
       return {};
     }},
    {"--folder", nullptr, {"ПАПКА", "DIR"},
     {"рабочая папка modemswitch (по умолчанию та, которую\nиспользует сам modemswitch)",
      "the folder of modemswitch's files (default: the one\nmodemswitch uses)"},
     [](Line& line, const std::string* value, bool russian) -> std::string {
       if (value->empty()) return messages::EmptyFolder(russian);
       line.options.folder = *value;
       return {};
     }},
    {"--where", nullptr, {nullptr, nullptr},
     {"вывести папку и файл запроса и завершиться", "print the folder and the request file, and exit"},
     [](Line& line, const std::string*, bool) { return SetAction(line, Options::Action::Where); }},
    {"--help", "-h", {nullptr, nullptr}, {"эта справка", "this help"},
     [](Line& line, const std::string*, bool) { return SetAction(line, Options::Action::Help); }},
    {"--version", nullptr, {nullptr, nullptr}, {"версия программы", "the version"},
     [](Line& line, const std::string*, bool) { return SetAction(line, Options::Action::Version); }},
};

struct VerbSpec {
  const char* name;
  Options::Verb verb;
  Text help;
};

const VerbSpec kVerbs[] = {
    {"toggle", Options::Verb::Toggle,
     {"переключить (действие по умолчанию): записать запрос,\n"
      "если он ещё не ожидает; с --wait ждать, пока modemswitch\n"
      "его выполнит",
      "switch over (the default): write the request unless one\n"
      "is pending; with --wait, wait until modemswitch has done it"}},
    {"on", Options::Verb::On,
     {"включить, если лампа и так не окажется включённой\n"
      "(ожидающий запрос, который выключил бы её, снимается);\n"
      "с --wait ждать, пока она загорится",
      "switch on unless the lamp will be on anyway (a pending\n"
      "request that would switch it off is taken back); with\n"
      "--wait, wait until it is"}},
    {"off", Options::Verb::Off,
     {"выключить, если лампа и так не окажется выключенной\n"
      "(ожидающий запрос, который включил бы её, снимается);\n"
      "с --wait ждать, пока она погаснет",
      "switch off unless the lamp will be off anyway (a pending\n"
      "request that would switch it on is taken back); with\n"
      "--wait, wait until it is"}},
    {"status", Options::Verb::Status,
     {"вывести on, off или not running (эти слова\nне переводятся: их читают сценарии)",
      "print on, off or not running"}},
};

// An argument that names no option: a verb, or a mistake.
std::string TakeVerb(Line& line, const std::string& arg, bool russian) {
  for (const VerbSpec& v : kVerbs) {
    if (arg != v.name) continue;
    if (line.verbGiven) return messages::TwoActions(russian, line.verbGiven, arg);
    line.verbGiven = v.name;
    line.options.verb = v.verb;
    return {};
  }
  if (!arg.empty() && arg[0] == '-') return messages::UnknownOption(russian, arg);
  return messages::UnexpectedArgument(russian, arg);
}

const platform::ExitMeaning kExitCodes[] = {
    {kDone, {"запрос записан или уже ожидает; с --wait: переключение\nвыполнено; status: лампа включена",
             "request written or already pending; with --wait: the\nswitching happened; status: the lamp is on"}},
    {kInternalError, {"непредвиденная ошибка", "unexpected error"}},
    {kBadArguments, {"неверные параметры", "bad arguments"}},
    {kFolderMissing, {"рабочей папки нет", "no such folder"}},
    {kNotWritable, {"запрос записать нельзя (или папку нельзя заблокировать)",
                    "the request cannot be written (or the folder cannot be\nlocked)"}},
    {kNotReadable, {"файл запроса или файл состояния нельзя прочитать",
                    "the request file or the state file cannot be read"}},
    {kNoAnswer, {"modemswitch не ответил за время --wait", "modemswitch did not answer within --wait"}},
    {kLampOff, {"status: лампа выключена", "status: the lamp is off"}},
    {kNotRunning, {"modemswitch не запущен (status, on, off)", "modemswitch is not running (status, on, off)"}},
};

const Text kUsage = {
    "Использование: modemswitch-request [toggle|on|off|status] [ПАРАМЕТРЫ]\n"
    "               modemswitch-request --where | --help | --version\n"
    "\n"
    "Просит запущенный modemswitch переключить устройство: записывает p1=1 в\n"
    "раздел [znah] файла vr.ini. modemswitch читает этот файл, как только он\n"
    "меняется, и в любом случае раз в секунду, а после переключения удаляет\n"
    "запрос. Остальное содержимое файла не меняется, а запрос, который уже\n"
    "ожидает выполнения, второй раз не записывается.\n"
    "Запрос включает с импульсом, заданным в окне modemswitch: чтобы лампа\n"
    "после on не гасла сама, в поле длительности должно стоять 0.\n",
    "Usage: modemswitch-request [toggle|on|off|status] [OPTIONS]\n"
    "       modemswitch-request --where | --help | --version\n"
    "\n"
    "Asks a running modemswitch for a switching: writes p1=1 into section\n"
    "[znah] of vr.ini. modemswitch reads the file as soon as it changes, and\n"
    "once a second in any case, and deletes the request after the switching.\n"
    "The rest of the file is kept as it is. A request that is already pending\n"
    "is not written again. A request switches on with the pulse set in\n"
    "modemswitch's window: for the lamp to stay on after on, the duration\n"
    "field must hold 0.\n"};

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string HelpText(bool russian) {
  std::string out = Say(russian, kUsage);
  out += Say(russian, {"\nДействия:\n", "\nActions:\n"});
  for (const VerbSpec& v : kVerbs) platform::HelpColumns(out, v.name, Say(russian, v.help), 17);
  platform::AppendOptionsHelp(out, kOptions, russian, 17);
  platform::AppendExitCodesHelp(out, kExitCodes, russian);
  return out;
}

const char* VerbName(Options::Verb verb) {
  for (const VerbSpec& v : kVerbs)
    if (v.verb == verb) return v.name;
  return kVerbs[0].name;
}

std::optional<int> ParseRequestValue(const std::string& text) {
  if (!IsDigits(text)) return std::nullopt;
  std::int64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) {
    // Digits only, so the one failure left is a number too large for 64 bits.
    return std::nullopt;
  }
  if (n < 1 || n > 2147483647) return std::nullopt;
  return static_cast<int>(n);
}

std::optional<milliseconds> ParseWaitSeconds(const std::string& text) {
  const std::size_t mark = text.find_first_of(".,");
  const std::string_view whole = std::string_view(text).substr(0, mark);
  const std::string_view fraction =
      mark == std::string::npos ? std::string_view() : std::string_view(text).substr(mark + 1);
  // "5", "5.", ".5", "2,5"; never a sign, blanks, an exponent or a second mark.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (!whole.empty() && !IsDigits(whole)) return std::nullopt;
  if (!fraction.empty() && !IsDigits(fraction)) return std::nullopt;
  if (whole.size() > 9) return std::nullopt;
  std::int64_t seconds = 0;
  if (!whole.empty()) std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
  std::int64_t ms = 0;
  const std::string_view firstThree = fraction.substr(0, 3);
  if (!firstThree.empty()) {
    std::from_chars(firstThree.data(), firstThree.data() + firstThree.size(), ms);
    for (std::size_t i = firstThree.size(); i < 3; ++i) ms *= 10;  // "5" is 500 ms
  }
  ms += seconds * 1000;
  if (ms <= 0 || ms > std::int64_t{86400} * 1000) return std::nullopt;
  return milliseconds(ms);
}

std::string WaitSecondsText(milliseconds span, bool russian) {
  if (span.count() < 0) return "-" + WaitSecondsText(-span, russian);
  std::string text = std::to_string(span.count() / 1000);
  std::string fraction = std::to_string(1000 + span.count() % 1000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += (russian ? "," : ".") + fraction;
  return text;
}

ParsedArguments ParseArguments(const std::vector<std::string>& args, bool russian) {
  ParsedArguments r;
  // Help wins over anything else on the line, mistakes included.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      r.options.action = Options::Action::Help;
      r.ok = true;
      return r;
    }
  }
  Line line;
  r.error = platform::ParseOptions(args, kOptions, line, russian, {false, true}, TakeVerb);
  if (r.error.empty() && line.options.verb == Options::Verb::Status && (line.options.wait || line.valueGiven))
    r.error = messages::StatusTakesNoWait(russian);
  r.options = line.options;
  r.ok = r.error.empty();
  return r;
}

}  // namespace request_tool
