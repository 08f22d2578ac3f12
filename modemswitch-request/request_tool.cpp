// The request tool's logic, the same on every system: the command line (one
// table of options for parsing and for the help), the messages (whole
// sentences in each language, with named placeholders), writing and taking
// back the request under the folder's lock, and the verbs on the lamp's state.

#include "modemswitch-request/request_tool.h"

#include "platform/common/messages.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "platform/status_words.h"
#include "platform/version.h"

namespace request_tool {

namespace {

using std::chrono::milliseconds;

// How often the files are looked at while waiting: modemswitch polls once a
// second, so a tenth of that finds the answer soon enough without load.
constexpr milliseconds kPollPeriod{100};
// Tools hold the folder's lock for a few milliseconds; one that is still
// held after this long is held by something else.
constexpr milliseconds kLockPatience{10000};
constexpr milliseconds kLockRetry{10};
// A file another program holds for a moment (Windows refuses a file in use)
// gets this many tries before the write counts as failed.
constexpr int kWriteTries = 5;
constexpr milliseconds kWriteRetry{50};
// Looks at a file that keeps changing before the tool gives up on it.
constexpr int kObserveTries = 5;
// modemswitch ends a switching with two steps, one right after the other:
// switching on, it shows the lamp on and then deletes the key; switching
// off, it deletes the key and then shows the lamp off. Between the two the
// key and the lamp disagree, for far less than a millisecond on an idle
// machine and longer only when the machine is very busy. Both moments
// show the lamp on; a look that finds it on is taken again after this
// pause, until two looks agree.
constexpr milliseconds kSettle{50};
constexpr int kSettleTries = 10;
// A switching that modemswitch had begun before a request was taken back
// cannot be stopped: it ends within four 100 ms steps after an earlier
// cycle (0.6 s from the request), and this leaves room for a busy machine.
constexpr milliseconds kUnderWay{1200};

// ---- texts ----------------------------------------------------------------------

using platform::Fill;
using platform::Say;
using platform::Text;

// ---- the command line -----------------------------------------------------------

enum class OptionKind { Value, Wait, Folder, Where, Help, Version };

// One row drives both the parser and the help. valueName.en is what tells the two kinds apart:
// when it is set, ParseArguments demands a value and HelpText prints its name; when it is null,
// the name must never reach Say, which would build a string from a null pointer.
struct OptionSpec {
  const char* name;
  const char* shortName;  // or null
  Text valueName;         // {nullptr, nullptr}: takes no value
  Text help;
  OptionKind kind;
};

const OptionSpec kOptions[] = {
    {"--wait", nullptr, {"СЕКУНДЫ", "SECONDS"},
     {"ждать ответа modemswitch не дольше СЕКУНД (до 86400,\n"
      "можно с дробной частью: 2,5 или 2.5); не дождавшись,\n"
      "снять свой запрос (p1=0)",
      "wait at most SECONDS (up to 86400, a fraction allowed:\n"
      "2.5) for modemswitch; without an answer in time, take the\n"
      "own request back (p1=0)"},
     OptionKind::Wait},
    {"--value", nullptr, {"N", "N"},
     {"записать целое число N (1 или больше) вместо 1", "write the whole number N (1 or more) instead of 1"},
     OptionKind::Value},
    {"--folder", nullptr, {"ПАПКА", "DIR"},
     {"рабочая папка modemswitch (по умолчанию та, которую\nиспользует сам modemswitch)",
      "the folder of modemswitch's files (default: the one\nmodemswitch uses)"},
     OptionKind::Folder},
    {"--where", nullptr, {nullptr, nullptr},
     {"вывести папку и файл запроса и завершиться", "print the folder and the request file, and exit"},
     OptionKind::Where},
    {"--help", "-h", {nullptr, nullptr}, {"эта справка", "this help"}, OptionKind::Help},
    {"--version", nullptr, {nullptr, nullptr}, {"версия программы", "the version"}, OptionKind::Version},
};

// The name is matched exactly against the command line and also printed in the help, so it is not
// translated.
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
     {"включить, если лампа не будет включена и так (ожидающий\n"
      "запрос, который выключил бы её, снимается); с --wait ждать,\n"
      "пока она загорится",
      "switch on unless the lamp will be on anyway (a pending\n"
      "request that would switch it off is taken back); with\n"
      "--wait, wait until it is"}},
    {"off", Options::Verb::Off,
     {"выключить, если лампа не будет выключена и так (ожидающий\n"
      "запрос, который включил бы её, снимается); с --wait ждать,\n"
      "пока она погаснет",
      "switch off unless the lamp will be off anyway (a pending\n"
      "request that would switch it on is taken back); with\n"
      "--wait, wait until it is"}},
    {"status", Options::Verb::Status,
     {"вывести on, off или not running (эти слова\nне переводятся: их читают сценарии)",
      "print on, off or not running"}},
};

// Used for the help only: the codes themselves are returned by Run and by the methods of Runner. A
// new code must be added to the table by hand to show up in --help.
struct ExitSpec {
  int code;
  Text meaning;
};

const ExitSpec kExitCodes[] = {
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

// An empty text is not a number, though all_of alone would accept it. Comparing with '0' and '9'
// keeps the answer independent of the locale and avoids handing negative char values to isdigit.
bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string HelpText(bool russian) {
  std::string out = Say(russian, kUsage);
  out += Say(russian, {"\nДействия:\n", "\nActions:\n"});
  for (const VerbSpec& v : kVerbs) platform::HelpColumns(out, v.name, Say(russian, v.help), 17);
  out += Say(russian, {"\nПараметры:\n", "\nOptions:\n"});
  for (const OptionSpec& o : kOptions) {
    std::string left = o.shortName ? std::string(o.shortName) + ", " + o.name : o.name;
    if (o.valueName.en) left += " " + Say(russian, o.valueName);
    platform::HelpColumns(out, left, Say(russian, o.help), 17);
  }
  out += Say(russian, {"\nКоды завершения:\n", "\nExit codes:\n"});
  for (const ExitSpec& e : kExitCodes) platform::HelpColumns(out, std::to_string(e.code), Say(russian, e.meaning), 3);
  return out;
}

// Digits only means that a sign, blanks or a fraction are refused, while leading zeros pass: "007"
// gives 7.
std::optional<int> ParseRequestValue(const std::string& text) {
  if (!IsDigits(text)) return std::nullopt;
  std::int64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) {
    // Digits only, so the one failure left is a number too large for 64 bits.
    return std::nullopt;
  }
  // The sum is done in 64 bits so that a value just above the int range is seen and refused
  // instead of wrapping: 2147483648 parses but fails here. Zero is refused because a p1 below 1
  // requests nothing.
  if (n < 1 || n > 2147483647) return std::nullopt;
  return static_cast<int>(n);
}

// Works on whole numbers throughout, so no rounding and no locale's decimal mark gets in the way.
// For "2,5" whole is "2" and fraction is "5"; the 5 becomes 500 ms, and with 2 * 1000 the result
// is 2500 ms.
std::optional<milliseconds> ParseWaitSeconds(const std::string& text) {
  // Without a mark this is npos, and substr(0, npos) then takes the whole text as the seconds.
  const std::size_t mark = text.find_first_of(".,");
  const std::string_view whole = std::string_view(text).substr(0, mark);
  const std::string_view fraction =
      mark == std::string::npos ? std::string_view() : std::string_view(text).substr(mark + 1);
  // "5", "5.", ".5", "2,5"; never a sign, blanks, an exponent or a second mark.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // A second mark lands in the fraction and fails the digit test there: "1.2.3" leaves "2.3"
  // behind the first mark.
  if (!whole.empty() && !IsDigits(whole)) return std::nullopt;
  if (!fraction.empty() && !IsDigits(fraction)) return std::nullopt;
  // Nine digits always fit into 64 bits, also after the multiplication by 1000, so from_chars
  // below needs no error check. Leading zeros count towards the nine.
  if (whole.size() > 9) return std::nullopt;
  std::int64_t seconds = 0;
  if (!whole.empty()) std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
  std::int64_t ms = 0;
  // Digits after the third are checked above but then cut off, not rounded: "1.9999" is 1999 ms.
  const std::string_view firstThree = fraction.substr(0, 3);
  if (!firstThree.empty()) {
    std::from_chars(firstThree.data(), firstThree.data() + firstThree.size(), ms);
    // Scales a short fraction to thousandths: "25" is multiplied once and gives 250, and three
    // digits are not multiplied at all.
    for (std::size_t i = firstThree.size(); i < 3; ++i) ms *= 10;  // "5" is 500 ms
  }
  ms += seconds * 1000;
  // Tested on the finished sum, so "86400" passes and "86400.001" does not. "0.0004" is refused as
  // well, because its first three digits give 0 ms.
  if (ms <= 0 || ms > std::int64_t{86400} * 1000) return std::nullopt;
  return milliseconds(ms);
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
  auto fail = [&](const Text& text, Fill fill) {
    r.ok = false;
    r.error = Say(russian, text, fill);
    return r;
  };
  bool seen[std::size(kOptions)] = {};
  const char* verbGiven = nullptr;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const OptionSpec* option = nullptr;
    std::optional<std::string> value;
    for (const OptionSpec& o : kOptions) {
      const std::string name = o.name;
      if (a == name || (o.shortName && a == o.shortName)) {
        option = &o;
      } else if (o.valueName.en && a.size() > name.size() && a.compare(0, name.size(), name) == 0 &&
                 a[name.size()] == '=') {
        option = &o;
        value = a.substr(name.size() + 1);
      }
      if (option) break;
    }
    if (!option) {
      const VerbSpec* verb = nullptr;
      for (const VerbSpec& v : kVerbs)
        if (a == v.name) verb = &v;
      if (verb) {
        if (verbGiven) {
          return fail({"указано два действия: «{first}» и «{second}»", "two actions given: \"{first}\" and \"{second}\""},
                      {{"first", verbGiven}, {"second", a}});
        }
        verbGiven = verb->name;
        r.options.verb = verb->verb;
        continue;
      }
      if (!a.empty() && a[0] == '-')
        return fail({"неизвестный параметр «{arg}»", "unknown option \"{arg}\""}, {{"arg", a}});
      return fail({"лишний аргумент «{arg}»", "unexpected argument \"{arg}\""}, {{"arg", a}});
    }
    const std::size_t index = static_cast<std::size_t>(option - kOptions);
    if (option->valueName.en && !value) {
      if (i + 1 >= args.size())
        return fail({"после {option} нужно значение", "option {option} needs a value"}, {{"option", option->name}});
      value = args[++i];
    }
    if (seen[index] && option->valueName.en)
      return fail({"параметр {option} указан дважды", "option {option} given twice"}, {{"option", option->name}});
    seen[index] = true;
    switch (option->kind) {
      case OptionKind::Value: {
        std::optional<int> v = ParseRequestValue(*value);
        if (!v) {
          return fail({"--value: нужно целое число от 1 до 2147483647, а не «{text}» (0 и меньше запросом не считаются)",
                       "--value: a whole number from 1 to 2147483647 is needed, not \"{text}\" (0 or less would "
                       "request nothing)"},
                      {{"text", *value}});
        }
        r.options.value = *v;
        break;
      }
      case OptionKind::Wait: {
        std::optional<milliseconds> w = ParseWaitSeconds(*value);
        if (!w) {
          return fail({"--wait: нужно число секунд больше 0 и не больше 86400 (например, 5 или 2,5), а не «{text}»",
                       "--wait: a number of seconds above 0 and at most 86400 is needed (such as 5 or 2.5), not "
                       "\"{text}\""},
                      {{"text", *value}});
        }
        r.options.wait = *w;
        r.options.waitText = *value;
        break;
      }
      case OptionKind::Folder:
        if (value->empty()) return fail({"--folder: пустое имя папки", "--folder: the folder name is empty"}, {});
        r.options.folder = *value;
        break;
      case OptionKind::Where:
        r.options.action = Options::Action::Where;
        break;
      case OptionKind::Version:
        r.options.action = Options::Action::Version;
        break;
      case OptionKind::Help:
        break;  // handled above
    }
  }
  const bool valueGiven = std::any_of(std::begin(kOptions), std::end(kOptions), [&](const OptionSpec& o) {
    return o.kind == OptionKind::Value && seen[&o - kOptions];
  });
  if (r.options.verb == Options::Verb::Status && (r.options.wait || valueGiven)) {
    return fail({"status только читает состояние: --wait и --value к нему не относятся",
                 "status only reads the state: --wait and --value do not apply to it"},
                {});
  }
  r.ok = true;
  return r;
}

namespace {

// Place tries again only for these causes. One that does not pass by itself, such as missing
// rights, ends its loop at the first try.
bool Busy(const platform::Status& status) {
  // A file that another program holds for a moment: EBUSY, or on Windows
  // ERROR_SHARING_VIOLATION (32) and ERROR_LOCK_VIOLATION (33).
  if (status.source() == platform::Status::Source::Errno) return status.code() == EBUSY;
  if (status.source() == platform::Status::Source::Windows) return status.code() == 32 || status.code() == 33;
  return false;
}

// What a look at the request file found. Stable when the key was read from
// the version of the file that identity describes; a file that changed under
// every one of the looks is not stable, and its key may belong to another
// version than its identity.
struct Observation {
  // Taken before the key was read. Observe compares it with a second look taken after the reading.
  FileLook look;
  KeyState key;
  bool stable = true;
};

// Look, read, look again: equal identities on both sides of the reading tie the key to that
// version of the file. Needed because modemswitch and other programs may write the file without
// taking the folder's lock.
Observation Observe(RequestSystem& sys, const std::string& path) {
  Observation o;
  for (int attempt = 0; attempt < kObserveTries; ++attempt) {
    o.look = sys.LookAtFile(path);
    // Without a readable file there is no key to match with a version, so the kind of the look is
    // the answer. Callers have to check look.kind before they rely on the key.
    if (o.look.kind != FileLook::Kind::Readable) return o;
    o.key = sys.ReadRequest(path);
    FileLook after = sys.LookAtFile(path);
    if (after.kind == FileLook::Kind::Readable && after.identity == o.look.identity) return o;
  }
  o.stable = false;
  return o;
}

class Runner {
 public:
  Runner(RequestSystem& sys, const Options& options)
      : sys_(sys), russian_(sys.Russian()), options_(options) {}

  int Run() {
    folder_ = options_.folder ? sys_.NormalizeFolder(*options_.folder) : sys_.DefaultFolder();
    // The two parts are joined as they are, with no separator added in between.
    path_ = folder_ + kRequestFileName;
    // Answered before CheckFolder, so --where also shows a folder that does not exist yet.
    if (options_.action == Options::Action::Where) {
      sys_.Out(folder_ + "\n" + path_ + "\n");
      return kDone;
    }
    if (int code = CheckFolder(); code != kDone) return code;
    switch (options_.verb) {
      case Options::Verb::Toggle:
        return Toggle();
      case Options::Verb::Status:
        return Status();
      case Options::Verb::On:
      case Options::Verb::Off:
        return Switch();
    }
    return kInternalError;
  }

 private:
  std::string Say(const Text& text, Fill fill = {}) const { return platform::Say(russian_, text, fill); }
  std::string Cause(const platform::Status& status) const { return platform::CauseWords(status, russian_); }
  bool Reads() const { return options_.verb == Options::Verb::Status; }
  // The end of a failure's message: whether something was written.
  std::string NotWritten() const {
    return Reads() ? std::string() : Say({" Запрос не записан.", " The request was not written."});
  }

  int CheckFolder() {
    platform::Status why;
    switch (sys_.LookAtFolder(folder_, why)) {
      case RequestSystem::FolderKind::Folder:
        return kDone;
      case RequestSystem::FolderKind::Missing: {
        std::string hint;
        // The hint fits only the default folder; a folder given with --folder was the user's own
        // choice.
        if (!options_.folder && sys_.DefaultFolderIsMadeByModemswitch()) {
          hint = Say({" modemswitch создаёт её при первом запуске от имени этого пользователя; если он запущен "
                      "от имени другого пользователя, укажите его папку через --folder.",
                      " modemswitch makes it at its first start as this user; if it runs as another user, give "
                      "that user's folder with --folder."});
        }
        sys_.Err(Say({"Папки нет: {folder}.", "No such folder: {folder}."}, {{"folder", folder_}}) + hint +
                 NotWritten() + "\n");
        return kFolderMissing;
      }
      case RequestSystem::FolderKind::NotAFolder:
        sys_.Err(Say({"Это не папка: {folder}.", "Not a folder: {folder}."}, {{"folder", folder_}}) + NotWritten() +
                 "\n");
        return kFolderMissing;
      case RequestSystem::FolderKind::NoAccess:
        sys_.Err(Say({"Папка {folder} недоступна: {cause}.", "The folder {folder} cannot be reached: {cause}."},
                     {{"folder", folder_}, {"cause", Cause(why)}}) +
                 NotWritten() + "\n");
        return Reads() ? kNotReadable : kNotWritable;
    }
    return kInternalError;
  }

  // The folder's lock, waited for while another tool holds it. Without it
  // no request is written: two tools could then both find none pending and
  // both write one. The message says why.
  std::unique_ptr<RequestSystem::Lock> LockOrSay(const Text& consequence, const std::string& opening = {}) {
    // Fixed once before the loop, so the patience covers all tries together. The time is checked
    // only after a failed try, so the lock is tried at least once.
    const auto giveUp = sys_.Now() + kLockPatience;
    for (;;) {
      RequestSystem::LockAttempt attempt = sys_.TryLockFolder(folder_);
      if (attempt.lock) return std::move(attempt.lock);
      // Not busy means that locking itself failed. Waiting would not help, so the message comes at
      // once and not after ten seconds.
      if (!attempt.busy) {
        sys_.Err(opening + Say({"Папку {folder} нельзя заблокировать от других копий modemswitch-request: {cause}.",
                      "The folder {folder} cannot be locked against other copies of modemswitch-request: {cause}."},
                     {{"folder", folder_}, {"cause", Cause(attempt.status)}}) +
                 Say(consequence) + "\n");
        return nullptr;
      }
      if (sys_.Now() >= giveUp) {
        sys_.Err(opening + Say({"Папку {folder} уже {seconds} с держит заблокированной другая программа.",
                      "Another program has held the lock on the folder {folder} for {seconds} s."},
                     {{"folder", folder_}, {"seconds", std::to_string(kLockPatience.count() / 1000)}}) +
                 Say(consequence) + "\n");
        return nullptr;
      }
      sys_.Sleep(kLockRetry);
    }
  }

  // A path that is something other than a file has no system error to show, so that cause is put
  // into words here.
  int NotReadable(const FileLook& look) {
    const std::string why = look.kind == FileLook::Kind::NotAFile ? Say({"это не файл", "it is not a file"})
                                                                  : Cause(look.status);
    sys_.Err(Say({"Файл запроса нельзя прочитать: {path} ({cause}).",
                  "The request file cannot be read: {path} ({cause})."},
                 {{"path", path_}, {"cause", why}}) +
             NotWritten() + "\n");
    return kNotReadable;
  }

  int KeepsChanging() {
    sys_.Err(Say({"Файл запроса {path} меняется быстрее, чем его удаётся прочитать.",
                  "The request file {path} changes faster than it can be read."},
                 {{"path", path_}}) +
             NotWritten() + "\n");
    return kNotReadable;
  }

  std::unique_ptr<RequestSystem::Lock> LockToWrite() {
    return LockOrSay({" Без блокировки запрос мог бы записаться дважды, поэтому он не записан.",
                      " Without it the request could be written twice, so it was not written."});
  }

  // toggle: writes the request unless one is pending; under the folder's
  // lock, so that tools started together leave exactly one request.
  int Place() {
    std::unique_ptr<RequestSystem::Lock> lock = LockToWrite();
    if (!lock) return kNotWritable;
    Observation before = Observe(sys_, path_);
    if (before.look.kind == FileLook::Kind::Unreadable || before.look.kind == FileLook::Kind::NotAFile)
      return NotReadable(before.look);
    if (!before.stable) return KeepsChanging();
    if (before.key.present && before.key.number >= 1) {
      sys_.Out(Say({"Запрос уже ожидает выполнения (p1={value} в {path}); второй не записан.",
                    "A request is already pending (p1={value} in {path}); it was not written again."},
                   {{"value", before.key.text}, {"path", path_}}) +
               "\n");
      return kDone;
    }
    return Write(before);
  }

  // Writes the request (the lock held); before: the file as last seen.
  int Write(const Observation& before) {
    const std::string text = std::to_string(options_.value);
    platform::Status written;
    for (int attempt = 0; attempt < kWriteTries; ++attempt) {
      if (attempt > 0) sys_.Sleep(kWriteRetry);
      written = sys_.WriteRequest(path_, &text);
      if (written.ok() || !Busy(written)) break;
    }
    if (!written.ok()) {
      // A new file is made in the folder; an existing one is replaced or
      // rewritten: which of the two refused is what the user must fix.
      if (before.look.kind == FileLook::Kind::Missing) {
        sys_.Err(Say({"В папку нельзя записать: {folder} ({cause}).", "The folder cannot be written: {folder} ({cause})."},
                     {{"folder", folder_}, {"cause", Cause(written)}}) +
                 NotWritten() + "\n");
      } else {
        sys_.Err(Say({"Файл запроса нельзя записать: {path} ({cause}).",
                      "The request file cannot be written: {path} ({cause})."},
                     {{"path", path_}, {"cause", Cause(written)}}) +
                 NotWritten() + "\n");
      }
      return kNotWritable;
    }
    // What the file is now, to know it again at the take-back.
    Observation after = Observe(sys_, path_);
    mine_ = true;
    identity_ = after.stable && after.look.kind == FileLook::Kind::Readable ? after.look.identity : std::string();
    sys_.Out(Say({"Запрос записан: p1={value} в разделе [znah] файла {path}.",
                  "Request written: p1={value} in [znah] of {path}."},
                 {{"value", text}, {"path", path_}}) +
             "\n");
    return kDone;
  }

  bool Wanted() const { return options_.verb == Options::Verb::On; }

  // An error here means that the state could not be read. A modemswitch that is not running is no
  // error: the call succeeds with lamp.running false, and each caller decides what that means.
  int ReadLamp(LampLook& lamp) {
    platform::Status read = sys_.ReadLamp(folder_, lamp);
    if (read.ok()) return kDone;
    sys_.Err(Say({"Файл состояния modemswitch нельзя прочитать: {cause}.",
                  "The state file of modemswitch cannot be read: {cause}."},
                 {{"cause", Cause(read)}}) +
             NotWritten() + "\n");
    return kNotReadable;
  }

  int NotRunning() {
    sys_.Err(Say({"modemswitch не запущен (его файл состояния в папке {folder} никто не держит). Запрос не записан: "
                  "он сработал бы позже, когда modemswitch запустят.",
                  "modemswitch is not running (nothing holds its state file in {folder}). No request was written: "
                  "it would fire later, when modemswitch starts."},
                 {{"folder", folder_}}) +
             "\n");
    return kNotRunning;
  }

  int AlreadyThere() {
    sys_.Out(Say(Wanted() ? Text{"Лампа уже включена; запрос не нужен.", "The lamp is already on; no request needed."}
                          : Text{"Лампа уже выключена; запрос не нужен.", "The lamp is already off; no request needed."}) +
             "\n");
    return kDone;
  }

  // ---- on and off: the state the lamp will have once a pending request is done ----

  // The request file and the lamp at one moment: the lamp is read before
  // and after the file and is the same both times, so no switching ended
  // between the reads.
  struct Snapshot {
    Observation request;
    LampLook lamp;
    bool Pending() const { return request.key.present && request.key.number >= 1; }
  };

  static bool SameLamp(const LampLook& a, const LampLook& b) {
    return a.running == b.running && a.on == b.on && a.since == b.since;
  }
  static bool Same(const Snapshot& a, const Snapshot& b) {
    return SameLamp(a.lamp, b.lamp) && a.request.look.kind == b.request.look.kind &&
           a.request.look.identity == b.request.look.identity && a.request.key.present == b.request.key.present &&
           a.request.key.text == b.request.key.text;
  }

  // -1: taken; otherwise the exit code of a failure, already told.
  int Take(Snapshot& s) {
    for (int attempt = 0; attempt < kObserveTries; ++attempt) {
      LampLook before;
      if (int code = ReadLamp(before); code != kDone) return code;
      s.request = Observe(sys_, path_);
      const FileLook::Kind kind = s.request.look.kind;
      if (kind == FileLook::Kind::Unreadable || kind == FileLook::Kind::NotAFile) return NotReadable(s.request.look);
      if (!s.request.stable) return KeepsChanging();
      if (int code = ReadLamp(s.lamp); code != kDone) return code;
      if (SameLamp(before, s.lamp)) return -1;
    }
    return KeepsChanging();
  }

  // A snapshot outside the two steps that end a switching (see kSettle).
  int Settled(Snapshot& s) {
    if (int code = Take(s); code >= 0) return code;
    for (int attempt = 0; attempt < kSettleTries && s.lamp.running && s.lamp.on; ++attempt) {
      sys_.Sleep(kSettle);
      Snapshot again;
      if (int code = Take(again); code >= 0) return code;
      const bool same = Same(s, again);
      s = std::move(again);
      if (same) break;
    }
    return -1;
  }

  enum class Outcome { Written, Already, PendingDoesIt, TookBack, LeftToLater };

  // Under the folder's lock: decides on the state the lamp will have once
  // the pending request, if any, is done. That state already the asked
  // one: nothing is written. A pending request that would undo the asked
  // state: it is taken back. Otherwise the request is written. again: the
  // second decision after a take-back came too late, where a pending
  // request is a later command's and is left to decide.
  int Decide(Outcome& outcome, Snapshot& s, bool again) {
    std::unique_ptr<RequestSystem::Lock> lock = LockToWrite();
    if (!lock) return kNotWritable;
    if (int code = Settled(s); code >= 0) return code;
    // Checked again under the lock: a request written as modemswitch
    // closes would fire at its next start.
    if (!s.lamp.running) return NotRunning();
    const bool pending = s.Pending();
    const bool endsOn = pending != s.lamp.on;
    const std::string value = s.request.key.text;
    if (pending && again) {
      outcome = Outcome::LeftToLater;
      sys_.Out(Say({"Тем временем другая программа записала новый запрос (p1={value}); решает он.",
                    "Meanwhile another program has written a new request (p1={value}); that one decides."},
                   {{"value", value}}) +
               "\n");
      return kDone;
    }
    if (endsOn == Wanted()) {
      if (!pending) {
        outcome = Outcome::Already;
        return AlreadyThere();
      }
      outcome = Outcome::PendingDoesIt;
      sys_.Out(Say(Wanted() ? Text{"Ожидающий выполнения запрос (p1={value}) включит лампу; второй не записан.",
                                   "A pending request (p1={value}) will switch the lamp on; no other was written."}
                            : Text{"Ожидающий выполнения запрос (p1={value}) выключит лампу; второй не записан.",
                                   "A pending request (p1={value}) will switch the lamp off; no other was written."},
                   {{"value", value}}) +
               "\n");
      return kDone;
    }
    if (pending) {
      outcome = Outcome::TookBack;
      return TakeBackPending(value);
    }
    outcome = Outcome::Written;
    if (int code = Write(s.request); code != kDone) return code;
    return StillRunning();
  }

  // The lock held, the request just written: modemswitch may have ended
  // meanwhile, and the request would then fire at its next start.
  int StillRunning() {
    LampLook lamp;
    if (!sys_.ReadLamp(folder_, lamp).ok() || lamp.running) return kDone;
    Observation o = Observe(sys_, path_);
    const std::string zero = "0";
    const bool untouched = o.stable && o.look.kind == FileLook::Kind::Readable && !identity_.empty() &&
                           o.look.identity == identity_;
    if (untouched && sys_.WriteRequest(path_, &zero).ok()) {
      sys_.Err(Say({"modemswitch завершился, пока записывался запрос; запрос снят (p1=0), иначе он сработал бы при "
                    "следующем запуске modemswitch.",
                    "modemswitch stopped as the request was written; the request was taken back (p1=0), or it "
                    "would fire at modemswitch's next start."}) +
               "\n");
    } else {
      sys_.Err(Say({"modemswitch завершился, пока записывался запрос, а снять запрос не удалось: он остаётся в "
                    "файле {path} и сработает при следующем запуске modemswitch.",
                    "modemswitch stopped as the request was written, and the request could not be taken back: it "
                    "stays in {path} and will fire at modemswitch's next start."},
                   {{"path", path_}}) +
               "\n");
    }
    return kNotRunning;
  }

  // The lock held: a pending request would undo the asked state; p1=0
  // takes it back, whoever wrote it (the last command wins).
  int TakeBackPending(const std::string& value) {
    const std::string zero = "0";
    platform::Status back;
    for (int attempt = 0; attempt < kWriteTries; ++attempt) {
      if (attempt > 0) sys_.Sleep(kWriteRetry);
      back = sys_.WriteRequest(path_, &zero);
      if (back.ok() || !Busy(back)) break;
    }
    if (!back.ok()) {
      sys_.Err(Say(Wanted() ? Text{"Ожидающий выполнения запрос (p1={value}) выключит лампу, а снять его не удалось "
                                   "({cause}): он остаётся в файле {path}.",
                                   "A pending request (p1={value}) will switch the lamp off, and it could not be "
                                   "taken back ({cause}): it stays in {path}."}
                            : Text{"Ожидающий выполнения запрос (p1={value}) включит лампу, а снять его не удалось "
                                   "({cause}): он остаётся в файле {path}.",
                                   "A pending request (p1={value}) will switch the lamp on, and it could not be "
                                   "taken back ({cause}): it stays in {path}."},
                   {{"value", value}, {"cause", Cause(back)}, {"path", path_}}) +
               "\n");
      return kNotWritable;
    }
    sys_.Out(Say(Wanted() ? Text{"Ожидавший выполнения запрос (p1={value}) выключил бы лампу; он снят (p1=0), лампа "
                                 "остаётся включённой.",
                                 "A pending request (p1={value}) would have switched the lamp off; it was taken back "
                                 "(p1=0), and the lamp stays on."}
                          : Text{"Ожидавший выполнения запрос (p1={value}) включил бы лампу; он снят (p1=0), лампа "
                                 "остаётся выключенной.",
                                 "A pending request (p1={value}) would have switched the lamp on; it was taken back "
                                 "(p1=0), and the lamp stays off."},
                 {{"value", value}}) +
             "\n");
    return kDone;
  }

  // After a take-back: a switching that modemswitch had already begun ends
  // within kUnderWay. If it leaves the lamp the wrong way, the request is
  // asked once more. -1: go on; otherwise the exit code.
  int AfterTakeBack(const Snapshot& at) {
    auto until = sys_.Now() + kUnderWay;
    if (options_.wait && deadline_ < until) until = deadline_;
    LampLook lamp = at.lamp;
    bool changed = false;
    while (!changed) {
      const auto now = sys_.Now();
      if (now >= until) break;
      sys_.Sleep(std::min<milliseconds>(kPollPeriod, std::chrono::ceil<milliseconds>(until - now)));
      if (!sys_.ReadLamp(folder_, lamp).ok()) continue;
      if (!lamp.running) return NotRunningAnyMore();
      changed = !SameLamp(lamp, at.lamp);
    }
    if (!changed || lamp.on == Wanted()) return -1;
    sys_.Out(Say(Wanted() ? Text{"modemswitch уже начал это переключение, и лампа выключилась; запрос записывается "
                                 "ещё раз.",
                                 "modemswitch had already begun that switching, and the lamp went off; the request "
                                 "is made once more."}
                          : Text{"modemswitch уже начал это переключение, и лампа включилась; запрос записывается "
                                 "ещё раз.",
                                 "modemswitch had already begun that switching, and the lamp went on; the request "
                                 "is made once more."}) +
             "\n");
    Outcome outcome = Outcome::Written;
    Snapshot s;
    if (int code = Decide(outcome, s, true); code != kDone) return code;
    return -1;
  }

  int NotRunningAnyMore() {
    sys_.Err(Say({"modemswitch завершился.", "modemswitch stopped."}) + "\n");
    return kNotRunning;
  }

  // With --wait it also waits for a request that was already pending, since Place reports that as
  // kDone too.
  int Toggle() {
    const int placed = Place();
    if (placed != kDone || !options_.wait) return placed;
    return WaitForDeletion();
  }

  int Status() {
    LampLook lamp;
    if (int code = ReadLamp(lamp); code != kDone) return code;
    // Values for scripts: the same words in every language.
    if (!lamp.running) {
      sys_.Out("not running\n");
      return kNotRunning;
    }
    // The word and the exit code say the same, so a script can use either: kDone for on, kLampOff
    // for off.
    sys_.Out(lamp.on ? "on\n" : "off\n");
    return lamp.on ? kDone : kLampOff;
  }

  int Switch() {
    if (options_.wait) deadline_ = sys_.Now() + *options_.wait;
    // Without modemswitch a request would fire hours later, at its start:
    // nothing is written then (checked again under the lock).
    LampLook lamp;
    if (int code = ReadLamp(lamp); code != kDone) return code;
    if (!lamp.running) return NotRunning();
    Outcome outcome = Outcome::Written;
    Snapshot at;
    if (int code = Decide(outcome, at, false); code != kDone) return code;
    // A take-back may come too late, with or without --wait: the last
    // command wins only if that is looked after.
    if (outcome == Outcome::TookBack) {
      if (int code = AfterTakeBack(at); code >= 0) return code;
    }
    if (!options_.wait) return kDone;
    return WaitForLamp();
  }

  // Only a readable file without the key counts as done. A file that is gone altogether is a
  // withdrawal, and an unstable look proves neither.
  bool Switched(const Observation& o) const {
    return o.stable && o.look.kind == FileLook::Kind::Readable && !o.key.present;
  }

  // The request is gone without a switching: the file removed, or the key
  // set to a value that requests nothing (empty, 0, a word: the way a
  // waiting tool takes its request back, or another program withdraws it).
  bool Withdrawn(const Observation& o) const {
    return o.look.kind == FileLook::Kind::Missing ||
           (o.stable && o.look.kind == FileLook::Kind::Readable && o.key.present && o.key.number < 1);
  }

  int ReportSwitched() {
    sys_.Out(Say({"Переключение выполнено: modemswitch удалил запрос.",
                  "The switching happened: modemswitch deleted the request."}) +
             "\n");
    return kDone;
  }

  // The same code as for no answer: in both cases the wait ended and the switching was not seen.
  int ReportWithdrawn() {
    sys_.Err(Say({"Запрос снят, переключения не было: файл запроса удалён или в p1 записано число меньше 1 "
                  "(так снимает свой запрос modemswitch-request, не дождавшийся ответа).",
                  "The request was taken back before any switching (the file was removed, or p1 became less than "
                  "1: that is how a modemswitch-request that got no answer takes it back)."}) +
             "\n");
    return kNoAnswer;
  }

  std::string NoAnswer() const {
    return Say({"modemswitch не ответил за {seconds} с. Проверьте, запущен ли он и работает ли он с папкой {folder}: "
                "его папку покажет modemswitch-request --where, лежащий рядом с ним. ",
                "modemswitch did not answer within {seconds} s. Is it running? Does it use this folder ({folder})? "
                "A modemswitch-request next to it shows its folder with --where. "},
               {{"seconds", options_.waitText}, {"folder", folder_}});
  }

  int WaitForDeletion() {
    const auto deadline = sys_.Now() + *options_.wait;
    for (;;) {
      const auto now = sys_.Now();
      if (now >= deadline) break;
      // Sleeps for the poll period or for what is left, whichever is shorter: a wait of 250 ms
      // sleeps about 100, 100 and 50 ms. Rounding up keeps a rest below one millisecond from
      // becoming a sleep of zero, which would spin until the deadline.
      sys_.Sleep(std::min<milliseconds>(kPollPeriod, std::chrono::ceil<milliseconds>(deadline - now)));
      // An unreadable or unstable look is neither switched nor withdrawn, so the loop simply looks
      // again until the deadline.
      Observation o = Observe(sys_, path_);
      if (Switched(o)) return ReportSwitched();
      if (Withdrawn(o)) return ReportWithdrawn();
    }
    // The request may still be done between the last poll and this call. TakeBack looks once more
    // under the lock and then reports success, which is what true stands for.
    return TakeBack(NoAnswer(), kNoAnswer, true);
  }

  // Done when the lamp shows the asked state and no request is pending
  // that would still change it.
  int WaitForLamp() {
    const auto deadline = deadline_;
    for (bool first = true;; first = false) {
      const auto now = sys_.Now();
      if (!first) {
        if (now >= deadline) break;
        sys_.Sleep(std::min<milliseconds>(kPollPeriod, std::chrono::ceil<milliseconds>(deadline - now)));
      }
      LampLook lamp;
      if (int code = ReadLamp(lamp); code != kDone) return code;
      const Observation o = Observe(sys_, path_);
      const bool pending = o.key.present && o.key.number >= 1;
      if (lamp.running && lamp.on == Wanted() && !pending) {
        sys_.Out(Say(Wanted() ? Text{"Лампа включена.", "The lamp is on."}
                              : Text{"Лампа выключена.", "The lamp is off."}) +
                 "\n");
        return kDone;
      }
      if (!lamp.running) {
        return TakeBack(Say({"modemswitch завершился, не выполнив запрос. ",
                             "modemswitch stopped before it did the request. "}),
                        kNotRunning, false);
      }
    }
    return TakeBack(NoAnswer(), kNoAnswer, false);
  }

  // The request was not done in time: take it back, under the lock so that
  // no tool decides on it meanwhile, and only when the file is exactly as
  // this call left it (any rewrite means that someone else has been at it).
  // `why` opens every message; `deletionCounts`: the key's deletion means
  // the switching happened (toggle), rather than the lamp's state (on, off).
  int TakeBack(const std::string& why, int code, bool deletionCounts) {
    std::unique_ptr<RequestSystem::Lock> lock = LockOrSay(
        {" Без блокировки запрос снять нельзя (можно стереть чужой): он остаётся в файле.",
         " Without it the request cannot be taken back (another tool's could be erased): it stays in the file."},
        why);
    // The lock's failure is already reported, opened by why, so the caller's code is all that is
    // left to return.
    if (!lock) return code;
    Observation o = Observe(sys_, path_);
    // Must come before the next test, which treats the same finding as a failure. For on and off a
    // deleted key is not enough, because the lamp has not reached the wanted state.
    if (deletionCounts && Switched(o)) return ReportSwitched();
    if (Withdrawn(o) || Switched(o)) {
      sys_.Err(why + Say({"Запроса в файле уже нет.", "The request is no longer in the file."}) + "\n");
      return code;
    }
    if (!mine_) {
      sys_.Err(why + Say({"Запрос записала другая программа; он оставлен как есть.",
                          "Another program wrote the request; it is left as it is."}) +
               "\n");
      return code;
    }
    // Each doubt leaves the file alone: a look that is not stable, a file that cannot be read, no
    // known identity, or an identity other than the one Place noted.
    if (!o.stable || o.look.kind != FileLook::Kind::Readable || identity_.empty() || o.look.identity != identity_) {
      sys_.Err(why + Say({"Файл запроса изменили после записи; запрос оставлен как есть.",
                          "The request file was changed after the request was written; it is left as it is."}) +
               "\n");
      return code;
    }
    // Zero is written and the key is not deleted, because tools waiting in WaitForDeletion read a
    // missing key as a switching that happened. A value below 1 tells them that the request was
    // withdrawn.
    const std::string zero = "0";
    platform::Status back = sys_.WriteRequest(path_, &zero);
    if (back.ok()) {
      sys_.Err(why + Say({"Запрос снят (p1=0).", "The request was taken back (p1=0)."}) + "\n");
    } else {
      sys_.Err(why + Say({"Запрос снять не удалось ({cause}): он остаётся в файле {path}.",
                          "The request could not be taken back ({cause}): it stays in {path}."},
                         {{"cause", Cause(back)}, {"path", path_}}) +
               "\n");
    }
    // Taking the request back does not turn the call into a success: the switching that was asked
    // for did not happen.
    return code;
  }

  RequestSystem& sys_;
  bool russian_;
  const Options& options_;
  std::string folder_;
  std::string path_;
  bool mine_ = false;
  std::string identity_;
  std::chrono::steady_clock::time_point deadline_{};
};

}  // namespace

int Run(const std::vector<std::string>& args, RequestSystem& system) {
  const bool russian = system.Russian();
  ParsedArguments parsed = ParseArguments(args, russian);
  if (!parsed.ok) {
    system.Err("modemswitch-request: " + parsed.error + "\n" +
               Say(russian, {"Справка: modemswitch-request --help\n", "See: modemswitch-request --help\n"}));
    return kBadArguments;
  }
  switch (parsed.options.action) {
    case Options::Action::Help:
      system.Out(HelpText(russian));
      return kDone;
    case Options::Action::Version:
      system.Out(std::string("modemswitch-request ") + platform::kVersion + "\n");
      return kDone;
    case Options::Action::Where:
    case Options::Action::Request:
      break;
  }
  Runner runner(system, parsed.options);
  return runner.Run();
}

}  // namespace request_tool
