#include "modemswitch-request/request_tool.h"

#include <algorithm>
#include <cstdint>

#ifndef MODEMSWITCH_REQUEST_VERSION
#define MODEMSWITCH_REQUEST_VERSION "1.0"
#endif

namespace request_tool {

namespace {

using std::chrono::milliseconds;

// How often the file is looked at while waiting: modemswitch polls once a
// second, so a tenth of that finds the deletion soon enough without load.
constexpr milliseconds kPollPeriod{100};

// Every message in both languages; Pick chooses.
struct Text {
  const char* ru;
  const char* en;
};

class Messages {
 public:
  explicit Messages(bool russian) : russian_(russian) {}
  std::string operator()(const Text& t) const { return russian_ ? t.ru : t.en; }

 private:
  bool russian_;
};

const char* kHelpRu =
    "Использование: modemswitch-request [--value N] [--wait СЕКУНДЫ] [--folder ПАПКА]\n"
    "               modemswitch-request --where | --help | --version\n"
    "\n"
    "Просит запущенный modemswitch переключить устройство: записывает p1=1 в\n"
    "раздел [znah] файла vr.ini, который modemswitch читает раз в секунду и\n"
    "после переключения удаляет. Остальное содержимое файла не меняется.\n"
    "Уже ожидающий запрос не удваивается.\n"
    "\n"
    "  --value N        записать число N (целое, 1 или больше) вместо 1\n"
    "  --wait СЕКУНДЫ   ждать, пока modemswitch выполнит переключение; если за\n"
    "                   это время он не ответил, снять свой запрос (p1=0)\n"
    "  --folder ПАПКА   папка файла vr.ini (по умолчанию та же, что у modemswitch)\n"
    "  --where          показать папку и файл запроса и выйти\n"
    "  --help           эта справка\n"
    "  --version        версия\n"
    "\n"
    "Коды завершения: 0 запрос записан или уже ожидает (с --wait: переключение\n"
    "выполнено), 2 неверные параметры, 3 папки нет, 4 в папку нельзя записать,\n"
    "5 файл запроса нельзя прочитать, 6 modemswitch не ответил за время --wait,\n"
    "1 непредвиденная ошибка.\n";

const char* kHelpEn =
    "Usage: modemswitch-request [--value N] [--wait SECONDS] [--folder DIR]\n"
    "       modemswitch-request --where | --help | --version\n"
    "\n"
    "Asks a running modemswitch for a switching: writes p1=1 into section\n"
    "[znah] of vr.ini, which modemswitch reads once a second and deletes after\n"
    "the switching. The rest of the file is kept as it is. A request that is\n"
    "already pending is not doubled.\n"
    "\n"
    "  --value N        write the whole number N (1 or more) instead of 1\n"
    "  --wait SECONDS   wait until modemswitch has done the switching; if it does\n"
    "                   not answer in that time, take the request back (p1=0)\n"
    "  --folder DIR     the folder of vr.ini (default: the one modemswitch uses)\n"
    "  --where          print the folder and the request file, and exit\n"
    "  --help           this help\n"
    "  --version        the version\n"
    "\n"
    "Exit codes: 0 request written or already pending (with --wait: the\n"
    "switching happened), 2 bad arguments, 3 no such folder, 4 the folder cannot\n"
    "be written, 5 the request file cannot be read, 6 modemswitch did not answer\n"
    "within --wait, 1 unexpected error.\n";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "--name=value" or "--name value"; false when args[i] is not this option.
// A missing value leaves value empty and sets missing.
bool TakeOption(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                std::string& value, bool& missing) {
  const std::string& a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) {
      missing = true;
      return true;
    }
    value = args[++i];
    return true;
  }
  if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
    value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

std::optional<int> ParseRequestValue(const std::string& text) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::int64_t n = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 2147483647) return std::nullopt;
  return static_cast<int>(n);
}

std::optional<milliseconds> ParseWaitSeconds(const std::string& text) {
  std::size_t i = 0;
  std::int64_t whole = 0;
  std::size_t wholeDigits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (++wholeDigits > 9) return std::nullopt;
    whole = whole * 10 + (text[i] - '0');
  }
  std::int64_t ms = whole * 1000;
  std::size_t fractionDigits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    std::int64_t scale = 100;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++fractionDigits) {
      ms += (text[i] - '0') * scale;  // beyond milliseconds the digits count for nothing
      scale /= 10;
    }
  }
  if (i != text.size() || wholeDigits + fractionDigits == 0) return std::nullopt;
  if (ms <= 0 || ms > 86400 * 1000) return std::nullopt;
  return milliseconds(ms);
}

ParsedArguments ParseArguments(const std::vector<std::string>& args, bool russian) {
  Messages m(russian);
  ParsedArguments r;
  // Help wins over anything else on the line, mistakes included.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      r.options.action = Options::Action::Help;
      r.ok = true;
      return r;
    }
  }
  bool seenValue = false, seenWait = false, seenFolder = false;
  auto fail = [&](const std::string& error) {
    r.ok = false;
    r.error = error;
    return r;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    bool missing = false;
    auto twice = [&](const std::string& name) {
      return fail(m({"параметр ", "option "}) + name + m({" указан дважды", " given twice"}));
    };
    auto noValue = [&](const std::string& name) {
      return fail(m({"после ", "option "}) + name + m({" нужно значение", " needs a value"}));
    };
    if (a == "--version") {
      r.options.action = Options::Action::Version;
    } else if (a == "--where") {
      r.options.action = Options::Action::Where;
    } else if (TakeOption(args, i, "--value", value, missing)) {
      if (missing) return noValue("--value");
      if (seenValue) return twice("--value");
      seenValue = true;
      std::optional<int> v = ParseRequestValue(value);
      if (!v) {
        return fail(m({"--value: нужно целое число от 1 до 2147483647, а не «",
                       "--value: a whole number from 1 to 2147483647 is needed, not \""}) +
                    value +
                    m({"» (0 и меньше ничего не просят)", "\" (0 or less would request nothing)"}));
      }
      r.options.value = *v;
    } else if (TakeOption(args, i, "--wait", value, missing)) {
      if (missing) return noValue("--wait");
      if (seenWait) return twice("--wait");
      seenWait = true;
      std::optional<milliseconds> w = ParseWaitSeconds(value);
      if (!w) {
        return fail(m({"--wait: нужно число секунд больше 0 и не больше 86400 (например 5 или 2.5), а не «",
                       "--wait: a number of seconds above 0 and at most 86400 is needed (such as 5 or 2.5), "
                       "not \""}) +
                    value + m({"»", "\""}));
      }
      r.options.wait = *w;
    } else if (TakeOption(args, i, "--folder", value, missing)) {
      if (missing) return noValue("--folder");
      if (seenFolder) return twice("--folder");
      seenFolder = true;
      if (value.empty()) return fail(m({"--folder: пустое имя папки", "--folder: the folder name is empty"}));
      r.options.folder = value;
    } else if (!a.empty() && a[0] == '-') {
      return fail(m({"неизвестный параметр «", "unknown option \""}) + a + m({"»", "\""}));
    } else {
      return fail(m({"лишний аргумент «", "unexpected argument \""}) + a + m({"»", "\""}));
    }
  }
  r.ok = true;
  return r;
}

namespace {

// What a look at the request file found, read so that the key and the
// identity belong to the same version of the file.
struct Observation {
  FileLook look;
  KeyState key;
};

Observation Observe(RequestSystem& sys, const std::string& path) {
  Observation o;
  for (int attempt = 0; attempt < 5; ++attempt) {
    o.look = sys.LookAtFile(path);
    if (o.look.kind != FileLook::Kind::Readable) return o;
    o.key = sys.ReadRequest(path);
    FileLook after = sys.LookAtFile(path);
    if (after.kind == FileLook::Kind::Readable && after.identity == o.look.identity) return o;
    o.look = after;
  }
  return o;
}

class Runner {
 public:
  Runner(RequestSystem& sys, const Options& options, const std::string& waitText)
      : sys_(sys), m_(sys.Russian()), options_(options), waitText_(waitText) {}

  int Run() {
    folder_ = options_.folder ? sys_.NormalizeFolder(*options_.folder) : sys_.DefaultFolder();
    path_ = folder_ + kRequestFileName;
    if (options_.action == Options::Action::Where) {
      sys_.Out(folder_ + "\n" + path_ + "\n");
      return kDone;
    }
    switch (sys_.LookAtFolder(folder_)) {
      case RequestSystem::FolderKind::Folder:
        break;
      case RequestSystem::FolderKind::Missing: {
        std::string hint;
        if (!options_.folder && sys_.DefaultFolderIsMadeByModemswitch()) {
          hint = m_({" modemswitch создаёт её при первом запуске от имени этого пользователя; если он запущен "
                     "другим пользователем, укажите его папку через --folder.",
                     " modemswitch makes it at its first start as this user; if it runs as another user, give "
                     "that user's folder with --folder."});
        }
        sys_.Err(m_({"Папки нет: ", "No such folder: "}) + folder_ + "." + hint +
                 m_({" Запрос не записан.\n", " The request was not written.\n"}));
        return kFolderMissing;
      }
      case RequestSystem::FolderKind::NotAFolder:
        sys_.Err(m_({"Это не папка: ", "Not a folder: "}) + folder_ +
                 m_({". Запрос не записан.\n", ". The request was not written.\n"}));
        return kFolderMissing;
    }

    const int written = Place();
    if (written != kDone || !options_.wait) return written;
    return Wait();
  }

 private:
  int NotReadable(const FileLook& look) {
    std::string why = look.kind == FileLook::Kind::NotAFile ? m_({"это не файл", "it is not a file"}) : look.reason;
    sys_.Err(m_({"Файл запроса нельзя прочитать: ", "The request file cannot be read: "}) + path_ +
             (why.empty() ? std::string() : " (" + why + ")") +
             m_({". Запрос не записан.\n", ". The request was not written.\n"}));
    return kNotReadable;
  }

  // Writes the request unless one is pending; under the folder's lock, so
  // that tools started together leave exactly one request.
  int Place() {
    std::unique_ptr<RequestSystem::Lock> lock = sys_.LockFolder(folder_);
    Observation before = Observe(sys_, path_);
    if (before.look.kind == FileLook::Kind::Unreadable || before.look.kind == FileLook::Kind::NotAFile)
      return NotReadable(before.look);
    if (before.key.present && before.key.number >= 1) {
      sys_.Out(m_({"Запрос уже ожидает (p1=", "A request is already pending (p1="}) + before.key.text +
               m_({" в ", " in "}) + path_ +
               m_({"); второй не записан.\n", "); it was not written again.\n"}));
      return kDone;
    }
    const std::string text = std::to_string(options_.value);
    Observation after;
    // A folder or file that another program holds for a moment (Windows
    // refuses a file in use) gets a few more tries before it counts as not
    // writable.
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (attempt > 0) sys_.Sleep(milliseconds(50));
      sys_.WriteRequest(path_, &text);
      after = Observe(sys_, path_);
      if (after.look.kind == FileLook::Kind::Readable && after.key.present && after.key.text == text) break;
    }
    if (!(after.look.kind == FileLook::Kind::Readable && after.key.present && after.key.text == text)) {
      if (!sys_.FolderWritable(folder_)) {
        sys_.Err(m_({"В папку нельзя записать: ", "The folder cannot be written: "}) + folder_ +
                 m_({" (нет прав?). Запрос не записан.\n", " (no permission?). The request was not written.\n"}));
      } else {
        sys_.Err(m_({"Файл запроса нельзя записать: ", "The request file cannot be written: "}) + path_ +
                 m_({" (нет прав, или файл занят?). Запрос не записан.\n",
                     " (no permission, or the file is in use?). The request was not written.\n"}));
      }
      return kNotWritable;
    }
    mine_ = true;
    identity_ = after.look.identity;
    sys_.Out(m_({"Запрос записан: p1=", "Request written: p1="}) + text + m_({" в [znah] файла ", " in [znah] of "}) +
             path_ + "\n");
    return kDone;
  }

  bool Switched(const Observation& o) const { return o.look.kind == FileLook::Kind::Readable && !o.key.present; }

  // The request is gone without a switching: the file removed, or the key
  // set to a number that requests nothing (which is how a waiting tool takes
  // its request back).
  bool Withdrawn(const Observation& o) const {
    return o.look.kind == FileLook::Kind::Missing || (o.look.kind == FileLook::Kind::Readable && o.key.present &&
                                                      o.key.number < 1);
  }

  int ReportSwitched() {
    sys_.Out(m_({"Переключение выполнено: modemswitch удалил запрос.\n",
                 "The switching happened: modemswitch deleted the request.\n"}));
    return kDone;
  }

  int ReportWithdrawn() {
    sys_.Err(m_({"Запрос снят до переключения (файл удалён, или p1 стал меньше 1: так его снимает "
                 "modemswitch-request, которому modemswitch не ответил).\n",
                 "The request was taken back before any switching (the file was removed, or p1 became less than "
                 "1: that is how a modemswitch-request that got no answer takes it back).\n"}));
    return kNoAnswer;
  }

  std::string NoAnswer() const {
    return m_({"modemswitch не ответил за ", "modemswitch did not answer within "}) + waitText_ +
           m_({" с. Запущен ли он? Та ли у него папка (", " s. Is it running? Does it use this folder ("}) + folder_ +
           m_({"; у modemswitch-request рядом с ним её показывает --where)? ",
               "; a modemswitch-request next to it shows its folder with --where)? "});
  }

  int Wait() {
    const auto deadline = sys_.Now() + *options_.wait;
    for (;;) {
      const auto now = sys_.Now();
      if (now >= deadline) break;
      sys_.Sleep(std::min<milliseconds>(kPollPeriod, std::chrono::duration_cast<milliseconds>(deadline - now) +
                                                         milliseconds(1)));
      Observation o = Observe(sys_, path_);
      if (Switched(o)) return ReportSwitched();
      if (Withdrawn(o)) return ReportWithdrawn();
    }
    // Time is up: take the request back, under the lock so that no tool
    // decides on it meanwhile, and only when the file is exactly as this
    // call left it (any rewrite means that someone else has been at it).
    std::unique_ptr<RequestSystem::Lock> lock = sys_.LockFolder(folder_);
    Observation o = Observe(sys_, path_);
    if (Switched(o)) return ReportSwitched();
    if (Withdrawn(o)) return ReportWithdrawn();
    if (!mine_) {
      sys_.Err(NoAnswer() + m_({"Запрос записала другая программа; он оставлен как есть.\n",
                                "Another program wrote the request; it is left as it is.\n"}));
      return kNoAnswer;
    }
    if (o.look.kind != FileLook::Kind::Readable || o.look.identity != identity_) {
      sys_.Err(NoAnswer() + m_({"Файл запроса изменили после записи; запрос оставлен как есть.\n",
                                "The request file was changed after the request was written; it is left as it "
                                "is.\n"}));
      return kNoAnswer;
    }
    const std::string zero = "0";
    sys_.WriteRequest(path_, &zero);
    Observation back = Observe(sys_, path_);
    if (back.look.kind == FileLook::Kind::Readable && back.key.present && back.key.number < 1) {
      sys_.Err(NoAnswer() + m_({"Запрос снят (p1=0).\n", "The request was taken back (p1=0).\n"}));
    } else {
      sys_.Err(NoAnswer() + m_({"Запрос снять не удалось: он остаётся в файле.\n",
                                "The request could not be taken back: it stays in the file.\n"}));
    }
    return kNoAnswer;
  }

  RequestSystem& sys_;
  Messages m_;
  const Options& options_;
  std::string waitText_;
  std::string folder_;
  std::string path_;
  bool mine_ = false;
  std::string identity_;
};

// The text of the --wait argument as the user gave it, for the messages.
std::string WaitText(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--wait" && i + 1 < args.size()) return args[i + 1];
    if (args[i].rfind("--wait=", 0) == 0) return args[i].substr(7);
  }
  return {};
}

}  // namespace

int Run(const std::vector<std::string>& args, RequestSystem& system) {
  const bool russian = system.Russian();
  Messages m(russian);
  ParsedArguments parsed = ParseArguments(args, russian);
  if (!parsed.ok) {
    system.Err("modemswitch-request: " + parsed.error + "\n" +
               m({"Справка: modemswitch-request --help\n", "See: modemswitch-request --help\n"}));
    return kBadArguments;
  }
  switch (parsed.options.action) {
    case Options::Action::Help:
      system.Out(russian ? kHelpRu : kHelpEn);
      return kDone;
    case Options::Action::Version:
      system.Out(std::string("modemswitch-request ") + MODEMSWITCH_REQUEST_VERSION + "\n");
      return kDone;
    case Options::Action::Where:
    case Options::Action::Request:
      break;
  }
  Runner runner(system, parsed.options, WaitText(args));
  return runner.Run();
}

}  // namespace request_tool
