// modemswitch-request's logic against a fake system with a fake clock: the
// branches a real folder hardly ever reaches (a file that changes under
// every look, a lock that cannot be had, a write or a take-back that fails
// with a given cause), exact waiting times, the verbs on the lamp's state,
// and the whole sentences the user reads in each language.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "modemswitch-request/request_tool.h"
#include "platform/common/ini_file.h"

namespace request_tool {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Source = platform::Status::Source;

using Fault = platform::Status::Fault;

platform::Status Errno(int code, const char* text) { return platform::Status::Error(Source::Errno, code, "call", text); }
platform::Status Invalid(Fault fault, const char* text) { return platform::Status::Invalid(fault, "read", text); }

// One folder with vr.ini held in memory, a lock, the lamp's state file, and
// a clock that moves only when the tool sleeps. Events scheduled at a time
// run when the clock passes it (what modemswitch or another program does
// meanwhile).
class FakeSystem : public RequestSystem {
 public:
  // ---- the scene --------------------------------------------------------------
  std::optional<std::string> file;  // vr.ini; nothing: missing
  // Part of the file's identity, so a rewrite with the very same text can still be told from the
  // file as it was.
  int version = 0;                  // bumped with every change of the file
  bool churn = false;               // the file changes under every look
  // When set, it wins over file: LookAtFile reports this cause even if there is content.
  std::optional<platform::Status> unreadable;
  FolderKind folderKind = FolderKind::Folder;
  platform::Status folderWhy;
  // The lock's answers in turn; after the last, the last again. Empty: held.
  struct LockAnswer {
    // There are three kinds of answer: busy means another program has the lock, a status that is
    // not ok means locking itself failed, and neither means the lock is granted.
    bool busy = false;
    platform::Status status;
  };
  std::vector<LockAnswer> lockAnswers;
  // The writes' answers in turn; after them, every write succeeds.
  std::vector<platform::Status> writeAnswers;
  LampLook lamp;
  std::optional<platform::Status> lampError;
  bool russian = false;
  // Sorted by time; events set for the same time run in the order they were added.
  std::multimap<milliseconds, std::function<void()>> events;

  // ---- what happened -------------------------------------------------------------
  milliseconds now{0};
  // A value is recorded before the write's answer is known, so failed attempts count here too.
  std::vector<std::string> written;  // values written ("" for a removal), in order
  int writesWithoutLock = 0;
  int lockAttempts = 0;
  // The number of FakeLock objects alive now; WriteRequest uses it to tell whether a write is
  // covered by a lock.
  int locksHeld = 0;
  std::string out, err;

  // Raises version even when the content is unchanged. Changes meant to be noticed as a rewrite
  // must go through here rather than assign file directly.
  void SetFile(const std::string& content) {
    file = content;
    ++version;
  }
  // A missing file and a file without the key both give nothing, so a caller that must tell them
  // apart has to look at file as well.
  std::optional<std::string> Key() const {
    if (!file) return std::nullopt;
    return platform::ini::FindValue(*file, kSection, kKey);
  }

  // ---- RequestSystem -------------------------------------------------------------
  std::string DefaultFolder() override { return "/home/user/.config/modemswitch/"; }
  // Reads the first and last character, so folder must not be empty. "/f" becomes "/f/", and "f"
  // becomes "/cwd/f/".
  std::string NormalizeFolder(const std::string& folder) override {
    std::string f = folder[0] == '/' ? folder : "/cwd/" + folder;
    return f.back() == '/' ? f : f + "/";
  }
  bool DefaultFolderIsMadeByModemswitch() override { return true; }
  FolderKind LookAtFolder(const std::string&, platform::Status& why) override {
    why = folderWhy;
    return folderKind;
  }

  class FakeLock : public Lock {
   public:
    explicit FakeLock(int& held) : held_(held) { ++held_; }
    ~FakeLock() override { --held_; }

   private:
    int& held_;
  };
  std::function<void(int attempt)> onLock;  // what others do as the tool asks for the lock (from 0)
  LockAttempt TryLockFolder(const std::string&) override {
    LockAttempt a;
    const std::size_t i = static_cast<std::size_t>(lockAttempts++);
    if (onLock) onLock(static_cast<int>(i));
    if (!lockAnswers.empty()) {
      const LockAnswer& answer = lockAnswers[std::min(i, lockAnswers.size() - 1)];
      if (answer.busy || !answer.status.ok()) {
        a.busy = answer.busy;
        a.status = answer.status;
        return a;
      }
    }
    a.lock = std::make_unique<FakeLock>(locksHeld);
    return a;
  }

  FileLook LookAtFile(const std::string&) override {
    FileLook look;
    if (unreadable) {
      look.kind = FileLook::Kind::Unreadable;
      look.status = *unreadable;
      return look;
    }
    if (!file) return look;
    if (churn) ++version;
    look.kind = FileLook::Kind::Readable;
    look.identity = std::to_string(version) + ":" + *file;
    return look;
  }
  KeyState ReadRequest(const std::string&) override {
    KeyState k;
    if (std::optional<std::string> v = Key()) {
      k.present = true;
      k.text = *v;
      k.number = platform::ini::ParseProfileInt(*v);
    }
    return k;
  }
  platform::Status WriteRequest(const std::string&, const std::string* value) override {
    written.push_back(value ? *value : "");
    if (locksHeld == 0) ++writesWithoutLock;
    if (!writeAnswers.empty()) {
      platform::Status s = writeAnswers.front();
      writeAnswers.erase(writeAnswers.begin());
      if (!s.ok()) return s;
    }
    SetFile(platform::ini::UpdateContent(file.value_or(""), kSection, kKey, value));
    if (afterWrite) afterWrite();
    return platform::Status::Ok();
  }
  std::function<void()> afterWrite;  // what others do right after a write
  // A file held for a moment, as each system says it: EBUSY, or Windows'
  // sharing and lock violations.
  bool IsMomentary(const platform::Status& s) override {
    if (s.source() == Source::Windows) return s.code() == 32 || s.code() == 33;
    return s.source() == Source::Errno && s.code() == EBUSY;
  }
  int lampReads = 0;
  std::function<void(int read)> beforeLampRead;  // what others do as the tool reads the lamp (from 1)
  platform::Status ReadLamp(const std::string&, LampLook& out) override {
    if (beforeLampRead) beforeLampRead(++lampReads);
    if (lampError) return *lampError;
    out = lamp;
    return platform::Status::Ok();
  }

  // Runs the events due within the span, each at its own time, and then sets the clock to the end
  // of the span. With now at 1450 and a span of 100, an event at 1500 sees now as 1500, and the
  // sleep ends at 1550. An event due exactly at the end still runs.
  void Sleep(milliseconds span) override {
    const milliseconds until = now + span;
    while (!events.empty() && events.begin()->first <= until) {
      // Taken out of the map before it is called, so an event cannot run twice and may itself add
      // others.
      auto node = events.extract(events.begin());
      // An event whose time has already passed runs late; the clock does not go back for it.
      now = std::max(now, node.key());
      node.mapped()();
    }
    now = until;
  }
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::time_point(now); }
  void Out(const std::string& text) override { out += text; }
  void Err(const std::string& text) override { err += text; }
  bool Russian() override { return russian; }
};

// Puts the folder first in every command line, which is why the messages below speak of /f/ and
// /f/vr.ini.
int RunWith(FakeSystem& sys, std::vector<std::string> args) {
  args.insert(args.begin(), {"--folder", "/f"});
  return Run(args, sys);
}

// What modemswitch does after a switching: it deletes the key.
std::function<void()> DeleteKey(FakeSystem& sys) {
  // Reads the content when it is called, not when it is made, so the file must exist by then. In
  // these tests the tool has written its request before the event comes. Other keys and sections
  // stay.
  return [&sys] { sys.SetFile(platform::ini::UpdateContent(*sys.file, kSection, kKey, nullptr)); };
}

// modemswitch as the tool meets it, on the fake clock: it notices a
// request 1 ms after it is written (a change notification) or at its look
// once a second, switches on in
// 400 ms or off in 300 ms, and ends a switching in two steps 1 ms apart
// (on: the lamp shows on, then the key is deleted; off: the key is
// deleted, then the lamp shows off). A switching once begun runs to its
// end whatever happens to the request meanwhile.
class FakeModemswitch {
 public:
  explicit FakeModemswitch(FakeSystem& sys) : sys_(sys) {
    sys_.lamp = {true, false, "t0"};
    sys_.afterWrite = [this] { Notice(1ms); };
    // The look once a second, for a request written before the scene.
    for (milliseconds at = 1000ms; at <= 20000ms; at += 1000ms) sys_.events.emplace(at, [this] { Check(); });
  }
  // A request already in the file, about to be noticed.
  void Notice(milliseconds after) {
    sys_.events.emplace(sys_.now + after, [this] { Check(); });
  }
  // A request noticed before the scene begins: its switching is under way
  // and ends at `at`.
  void UnderWay(milliseconds at) { Begin(at); }
  int switchings = 0;

 private:
  void Check() {
    if (busy_ || !sys_.lamp.running) return;
    const std::optional<std::string> key = sys_.Key();
    if (!key || platform::ini::ParseProfileInt(*key) < 1) return;
    Begin(sys_.now + (sys_.lamp.on ? 300ms : 400ms));
  }
  void Begin(milliseconds at) {
    busy_ = true;
    const bool on = !sys_.lamp.on;
    sys_.events.emplace(at, [this, on] { on ? Show(on) : Delete(); });
    sys_.events.emplace(at + 1ms, [this, on] {
      on ? Delete() : Show(on);
      busy_ = false;
      ++switchings;
      Check();  // a request written during the switching was deleted with it
    });
  }
  void Show(bool on) {
    sys_.lamp.on = on;
    sys_.lamp.since = "t" + std::to_string(sys_.now.count());
  }
  void Delete() {
    if (sys_.file) DeleteKey(sys_)();
  }
  FakeSystem& sys_;
  bool busy_ = false;
};

// Point and comma both separate the fraction, and digits after the third are cut, not rounded:
// "1.23456" gives 1234. The limits apply to the milliseconds, so "0.0004" is cut to 0 and refused,
// and "86400.001" is 1 ms too long.
TEST(RequestToolLogicTest, WaitSecondsAreParsedToTheMillisecond) {
  struct Case {
    const char* text;
    std::optional<long long> ms;
  };
  const Case cases[] = {
      {"5", 5000},        {"2.5", 2500},     {"2,5", 2500},     {"0.5", 500},     {".5", 500},
      {"5.", 5000},       {"2.25", 2250},    {"0,001", 1},      {"1.23456", 1234}, {"86400", 86400000},
      {"86400.0", 86400000}, {"007", 7000},
      {"0", std::nullopt},     {"0.0004", std::nullopt}, {"86400.001", std::nullopt}, {"86401", std::nullopt},
      {"", std::nullopt},      {".", std::nullopt},      {",", std::nullopt},         {"1.2.3", std::nullopt},
      {"1,2.3", std::nullopt}, {"-1", std::nullopt},     {"+1", std::nullopt},        {" 1", std::nullopt},
      {"1e3", std::nullopt},   {"1 ", std::nullopt},     {"9999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<milliseconds> got = ParseWaitSeconds(c.text);
    if (c.ms) {
      ASSERT_TRUE(got.has_value()) << "\"" << c.text << "\"";
      EXPECT_EQ(got->count(), *c.ms) << "\"" << c.text << "\"";
    } else {
      // The streamed part is evaluated only when the expectation fails, that is, when got does
      // hold a value, so reading it there is allowed.
      EXPECT_FALSE(got.has_value()) << "\"" << c.text << "\" gave " << got->count();
    }
  }
}

// Every option the help names is one the parser takes, in both languages.
TEST(RequestToolLogicTest, TheHelpNamesWhatTheParserTakes) {
  for (bool russian : {false, true}) {
    const std::string help = HelpText(russian);
    std::vector<std::string> named;
    // The next search starts behind the two dashes just found; starting at the same place would
    // find them again for ever.
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
      std::size_t end = at + 2;
      while (end < help.size() && (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-')) ++end;
      named.push_back(help.substr(at, end - at));
    }
    ASSERT_FALSE(named.empty());
    for (const std::string& option : named) {
      // The help does not say in a form the test could read whether an option takes a value, so
      // each is tried with one first and then alone. "1" is used because it is a valid number of
      // seconds as well as a valid request value.
      ParsedArguments p = ParseArguments({option, "1"}, russian);
      if (!p.ok) p = ParseArguments({option}, russian);
      EXPECT_TRUE(p.ok) << option << " (russian " << russian << "): " << p.error;
    }
    for (const char* verb : {"toggle", "on", "off", "status"}) {
      // The two spaces before and the one after match a verb that stands as an entry of its own,
      // so "on" inside a longer word does not count.
      EXPECT_NE(help.find(std::string("  ") + verb + " "), std::string::npos) << verb;
      EXPECT_TRUE(ParseArguments({verb}, russian).ok) << verb;
    }
  }
}

// Waiting ends exactly when the asked time is up, at any length the help
// allows, and then the tool's own request is taken back.
TEST(RequestToolLogicTest, WaitLastsExactlyTheAskedTime) {
  for (const char* wait : {"0.1", "1", "2.5", "2,5", "86400", "2.25", "0.05"}) {
    SCOPED_TRACE(wait);
    FakeSystem sys;
    EXPECT_EQ(RunWith(sys, {"--wait", wait}), kNoAnswer) << sys.err;
    EXPECT_EQ(sys.now, *ParseWaitSeconds(wait));
    EXPECT_EQ(sys.written, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(sys.writesWithoutLock, 0);
    EXPECT_NE(sys.err.find("did not answer within " + std::string(wait) + " s"), std::string::npos) << sys.err;
  }
}

// While a tool waits, others write into the file; what the tool reports.
TEST(RequestToolLogicTest, WhatHappensWhileWaitingDecidesTheAnswer) {
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> meanwhile;  // at 1.5 s of 3
    int code;
    const char* says;
    // "1" alone means that the tool did not touch the file again; a following "0" is its own
    // taking back.
    std::vector<std::string> written;
  };
  // In the rewritten case the text is the same but the version is higher, so the request can no
  // longer be shown to be the tool's own. It then waits out its time and leaves the file alone.
  const Case cases[] = {
      {"modemswitch deletes the key", [](FakeSystem& s) { DeleteKey(s)(); }, kDone, "The switching happened",
       {"1"}},
      {"another program writes p1= (empty): a withdrawal",
       [](FakeSystem& s) { s.SetFile("[znah]\r\np1=\r\n"); }, kNoAnswer, "taken back before any switching", {"1"}},
      {"another tool takes it back with p1=0", [](FakeSystem& s) { s.SetFile("[znah]\r\np1=0\r\n"); }, kNoAnswer,
       "taken back before any switching", {"1"}},
      {"the file is removed", [](FakeSystem& s) { s.file.reset(); }, kNoAnswer, "taken back before any switching",
       {"1"}},
      {"the file is rewritten with the same request: left alone",
       [](FakeSystem& s) { s.SetFile(*s.file); }, kNoAnswer, "was changed after the request was written", {"1"}},
      {"nothing: taken back", [](FakeSystem&) {}, kNoAnswer, "taken back (p1=0)", {"1", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem sys;
    // The event holds references to sys and c; both outlive RunWith, which is where the event
    // runs.
    sys.events.emplace(1500ms, [&sys, &c] { c.meanwhile(sys); });
    EXPECT_EQ(RunWith(sys, {"--wait", "3"}), c.code) << sys.out << sys.err;
    EXPECT_NE((sys.out + sys.err).find(c.says), std::string::npos) << sys.out << sys.err;
    EXPECT_EQ(sys.written, c.written);
    // A deleted key or a withdrawn request ends the wait at once. The change comes at 1500 ms and
    // has to be noticed before 1700; the other cases run the full 3000.
    const bool early = c.code == kDone || std::string(c.says).find("before any switching") != std::string::npos;
    if (early) {
      EXPECT_LT(sys.now, 1700ms) << "found within a poll or two";
    } else {
      EXPECT_EQ(sys.now, 3000ms);
    }
  }
}

// A file that changes under every look: its key and its identity may come
// from two different versions, so the tool decides nothing on them.
TEST(RequestToolLogicTest, AFileThatKeepsChangingIsNotDecidedOn) {
  {
    SCOPED_TRACE("before writing");
    FakeSystem sys;
    sys.SetFile("[znah]\r\n");
    // Set before the run, so the tool never gets a steady look and must give up before its first
    // write.
    sys.churn = true;
    EXPECT_EQ(RunWith(sys, {}), kNotReadable);
    EXPECT_NE(sys.err.find("changes faster than it can be read"), std::string::npos) << sys.err;
    EXPECT_TRUE(sys.written.empty());
  }
  {
    SCOPED_TRACE("at the take-back");
    FakeSystem sys;
    // The request has been written by then; the file becomes unsteady only while the tool waits,
    // so the doubt falls on the taking back.
    sys.events.emplace(2000ms, [&sys] { sys.churn = true; });
    EXPECT_EQ(RunWith(sys, {"--wait", "3"}), kNoAnswer);
    EXPECT_EQ(sys.written, std::vector<std::string>{"1"}) << "no take-back of a request that may be another's";
    EXPECT_NE(sys.err.find("left as it is"), std::string::npos) << sys.err;
  }
}

// Checks that a lock that is only busy is waited for, while one that fails with a cause is given
// up at once.
TEST(RequestToolLogicTest, WithoutTheLockNothingIsWritten) {
  using LA = FakeSystem::LockAnswer;
  const platform::Status noLocks = Errno(ENOLCK, "No locks available");
  const platform::Status denied = Errno(EACCES, "Permission denied");
  struct Case {
    const char* name;
    std::vector<LA> answers;
    int code;
    std::vector<std::string> written;
    const char* says;
    // The least time the run may take on the fake clock; 20 ms more is allowed, since the tool
    // moves in pauses. Two busy answers must therefore cost between 20 and 40 ms.
    milliseconds waited;
  };
  const Case cases[] = {
      {"held by another tool for a moment", {{true, {}}, {true, {}}, {false, {}}}, kDone, {"1"}, "Request written",
       20ms},
      {"held for good: given up after 10 s", {{true, {}}}, kNotWritable, {},
       "Another program has held the lock on the folder /f/ for 10 s. Without it the request could be written "
       "twice, so it was not written.",
       10000ms},
      {"a file system without locks", {{false, noLocks}}, kNotWritable, {},
       "The folder /f/ cannot be locked against other copies of modemswitch-request: No locks available.", 0ms},
      {"a folder that cannot be opened", {{false, denied}}, kNotWritable, {},
       "cannot be locked against other copies of modemswitch-request: Permission denied.", 0ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem sys;
    // The single busy answer of the second case is repeated for each further attempt, which makes
    // it a lock held for good.
    sys.lockAnswers = c.answers;
    EXPECT_EQ(RunWith(sys, {}), c.code) << sys.err;
    EXPECT_EQ(sys.written, c.written);
    EXPECT_NE((sys.out + sys.err).find(c.says), std::string::npos) << sys.out << sys.err;
    EXPECT_GE(sys.now, c.waited);
    EXPECT_LE(sys.now, c.waited + 20ms);
  }
  {
    SCOPED_TRACE("a pending request needs no lock to be found pending... but gets none either");
    FakeSystem sys;
    sys.SetFile("[znah]\r\np1=1\r\n");
    // The lock comes first: its failure is what the user gets, although the file already holds a
    // request that would otherwise be reported as pending.
    sys.lockAnswers = {{false, noLocks}};
    EXPECT_EQ(RunWith(sys, {}), kNotWritable);
    EXPECT_TRUE(sys.written.empty());
  }
  {
    SCOPED_TRACE("no lock at the take-back: the request stays, and the user is told");
    FakeSystem sys;
    // The first answer grants the lock for the request and the second refuses it for the taking
    // back, so the lock is not kept during the wait.
    sys.lockAnswers = {{false, {}}, {false, noLocks}};
    EXPECT_EQ(RunWith(sys, {"--wait", "1"}), kNoAnswer);
    EXPECT_EQ(sys.written, std::vector<std::string>{"1"});
    // The request stays in the file and may still be carried out later, which is why the user has
    // to be told.
    EXPECT_EQ(sys.Key(), "1");
    EXPECT_NE(sys.err.find("modemswitch did not answer within 1 s."), std::string::npos) << sys.err;
    EXPECT_NE(sys.err.find("Without it the request cannot be taken back"), std::string::npos) << sys.err;
  }
}

// Each cause of a failed write reaches the user in a sentence that names
// it, in Russian with the tool's own words.
TEST(RequestToolLogicTest, AFailedWriteNamesItsCause) {
  struct Case {
    int code;
    const char* text;
    const char* russian;
  };
  const Case cases[] = {
      {EACCES, "Permission denied", "нет прав доступа"},
      {EPERM, "Operation not permitted", "операция не разрешена"},
      {EROFS, "Read-only file system", "файловая система только для чтения"},
      {ENOSPC, "No space left on device", "на диске нет места"},
      {EDQUOT, "Disk quota exceeded", "превышена дисковая квота"},
      {EIO, "Input/output error", "ошибка ввода-вывода"},
      {ENAMETOOLONG, "File name too long", "слишком длинное имя файла"},
      {ENOENT, "No such file or directory", "нет такого файла или папки"},
      {ENOTDIR, "Not a directory", "часть пути — не папка"},
      {ELOOP, "Too many levels of symbolic links", "слишком длинная цепочка символических ссылок"},
      {EMLINK, "Too many links", "Too many links"},  // no words of the tool's own: the system's
  };
  for (const Case& c : cases) {
    // Whether the file exists decides what the sentence names: the file if it is there, the folder
    // if the file would have to be created. With both languages, each cause is run four times.
    for (bool existing : {false, true}) {
      for (bool russian : {false, true}) {
        SCOPED_TRACE(std::string(c.text) + (existing ? ", file exists" : ", new file") +
                     (russian ? ", Russian" : ", English"));
        FakeSystem sys;
        sys.russian = russian;
        // An unrelated section, so the file exists but holds no request that would stop the tool
        // before it writes.
        if (existing) sys.SetFile("[a]\r\nk=v\r\n");
        // Only one failure is scripted. A second attempt would succeed and return kDone, so a
        // needless retry cannot go unnoticed.
        sys.writeAnswers = {Errno(c.code, c.text)};
        EXPECT_EQ(RunWith(sys, {}), kNotWritable);
        EXPECT_EQ(sys.written.size(), 1u) << "a lasting cause is not retried";
        const std::string cause = russian ? c.russian : c.text;
        std::string expected;
        if (russian) {
          expected = existing ? "Файл запроса нельзя записать: /f/vr.ini (" + cause + "). Запрос не записан.\n"
                              : "В папку нельзя записать: /f/ (" + cause + "). Запрос не записан.\n";
        } else {
          expected = existing ? "The request file cannot be written: /f/vr.ini (" + cause +
                                    "). The request was not written.\n"
                              : "The folder cannot be written: /f/ (" + cause + "). The request was not written.\n";
        }
        EXPECT_EQ(sys.err, expected);
        EXPECT_EQ(sys.out, "");
      }
    }
  }
}

// Both the errno and the Windows form of "in use" must count as passing causes, unlike those in
// the test above, which end the run at the first failure.
TEST(RequestToolLogicTest, AFileInUseForAMomentIsWrittenOnTheNextTry) {
  const platform::Status busy[] = {
      Errno(EBUSY, "Device or resource busy"),
      platform::Status::Error(Source::Windows, 32, "WritePrivateProfileStringW",
                              "The process cannot access the file because it is being used by another process"),
  };
  for (const platform::Status& b : busy) {
    SCOPED_TRACE(b.text());
    FakeSystem sys;
    // Two refusals, then the list is empty and the third attempt succeeds, hence three entries in
    // written.
    sys.writeAnswers = {b, b};
    EXPECT_EQ(RunWith(sys, {}), kDone) << sys.err;
    EXPECT_EQ(sys.written.size(), 3u);
    EXPECT_EQ(sys.Key(), "1");

    FakeSystem stuck;
    stuck.SetFile("[znah]\r\n");
    // Six failures are scripted but only five attempts are expected, so the tool stops by its own
    // limit and not because the answers ran out.
    stuck.writeAnswers = {b, b, b, b, b, b};
    EXPECT_EQ(RunWith(stuck, {}), kNotWritable);
    EXPECT_EQ(stuck.written.size(), 5u);
    EXPECT_NE(stuck.err.find("(" + b.text() + ")"), std::string::npos) << stuck.err;
  }
}

TEST(RequestToolLogicTest, ATakeBackThatCannotBeWrittenIsReported) {
  for (bool russian : {false, true}) {
    FakeSystem sys;
    sys.russian = russian;
    // The ok answer is used up by the request itself, so the full disk hits only the taking back.
    sys.writeAnswers = {platform::Status::Ok(), Errno(ENOSPC, "No space left on device")};
    EXPECT_EQ(RunWith(sys, {"--wait", "1"}), kNoAnswer);
    // The "0" was attempted and failed, so it is listed here while the file still holds 1.
    EXPECT_EQ(sys.written, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(sys.Key(), "1");
    EXPECT_NE(sys.err.find(russian ? "Запрос снять не удалось (на диске нет места): он остаётся в файле /f/vr.ini."
                                   : "The request could not be taken back (No space left on device): it stays in "
                                     "/f/vr.ini."),
              std::string::npos)
        << sys.err;
  }
}

// on, off and status on every state of the lamp; no write happens without
// the lock.
TEST(RequestToolLogicTest, VerbsFollowTheLampsState) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool running, on;
    const char* pending;  // vr.ini's p1, or null
    int code;
    std::vector<std::string> written;
    const char* out;  // on standard output; for kNotRunning on standard error, with nothing on the output
  };
  const Case cases[] = {
      {"status on", {"status"}, true, true, nullptr, kDone, {}, "on\n"},
      {"status off", {"status"}, true, false, nullptr, kLampOff, {}, "off\n"},
      {"status not running (last known on)", {"status"}, false, true, nullptr, kNotRunning, {}, "not running\n"},
      {"on while off", {"on"}, true, false, nullptr, kDone, {"1"}, "Request written"},
      {"on while on", {"on"}, true, true, nullptr, kDone, {}, "The lamp is already on; no request needed."},
      {"off while off", {"off"}, true, false, nullptr, kDone, {}, "The lamp is already off; no request needed."},
      {"off while on", {"off"}, true, true, nullptr, kDone, {"1"}, "Request written"},
      {"on while off with a request pending", {"on"}, true, false, "1", kDone, {}, "will switch the lamp on"},
      {"on, not running", {"on"}, false, false, nullptr, kNotRunning, {},
       "modemswitch is not running (nothing holds its state file in /f/). No request was written: it would fire "
       "later, when modemswitch starts.\n"},
      {"off, not running", {"off"}, false, true, nullptr, kNotRunning, {},
       "modemswitch is not running (nothing holds its state file in /f/). No request was written: it would fire "
       "later, when modemswitch starts.\n"},
      {"toggle, not running: written as ever", {"toggle"}, false, false, nullptr, kDone, {"1"}, "Request written"},
      {"--value with on", {"on", "--value", "7"}, true, false, nullptr, kDone, {"7"}, "p1=7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem sys;
    sys.lamp = {c.running, c.on};
    if (c.pending) sys.SetFile(std::string("[znah]\r\np1=") + c.pending + "\r\n");
    EXPECT_EQ(RunWith(sys, c.args), c.code) << sys.out << sys.err;
    EXPECT_EQ(sys.written, c.written);
    EXPECT_EQ(sys.writesWithoutLock, 0);
    if (c.code == kNotRunning && c.args[0] != "status") {
      EXPECT_EQ(sys.err, c.out);
      EXPECT_EQ(sys.out, "");
    } else {
      EXPECT_NE(sys.out.find(c.out), std::string::npos) << sys.out;
    }
    if (std::string(c.name).rfind("status", 0) == 0) {
      EXPECT_EQ(sys.out, c.out) << "status prints the word alone";
      EXPECT_EQ(sys.err, "");
    }
  }
  FakeSystem broken;
  broken.lampError = Errno(EACCES, "Permission denied");
  EXPECT_EQ(RunWith(broken, {"status"}), kNotReadable);
  EXPECT_EQ(broken.err, "The state file of modemswitch cannot be read: Permission denied.\n");
  EXPECT_EQ(broken.out, "");
}

// With on and --wait, the lamp decides and not the key. In the last case the key is deleted but
// the lamp stays off, so the tool waits to the end and reports no answer, where a plain toggle
// would have reported success.
TEST(RequestToolLogicTest, OnAndOffWithWaitFollowTheStateFile) {
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> at1s;
    int code;
    std::vector<std::string> written;
    const char* says;
    // The latest time at which the run may end: a change at 1000 ms must be noticed by 1100.
    milliseconds ended;
  };
  const Case cases[] = {
      {"modemswitch switches on",
       [](FakeSystem& s) {
         // The lamp and the key change within one event, so the tool cannot see one without the
         // other.
         s.lamp.on = true;
         DeleteKey(s)();
       },
       kDone, {"1"}, "The lamp is on.", 1100ms},
      {"modemswitch stops: the request is taken back", [](FakeSystem& s) { s.lamp.running = false; }, kNotRunning,
       {"1", "0"}, "modemswitch stopped before it did the request. The request was taken back (p1=0).", 1100ms},
      {"nothing happens: taken back at the end", [](FakeSystem&) {}, kNoAnswer, {"1", "0"},
       "modemswitch did not answer within 3 s.", 3000ms},
      {"the key is deleted but the lamp stays off: nothing to take back", [](FakeSystem& s) { DeleteKey(s)(); },
       kNoAnswer, {"1"}, "The request is no longer in the file.", 3000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem sys;
    // Running and off, so that on has a request to write.
    sys.lamp = {true, false};
    sys.events.emplace(1000ms, [&sys, &c] { c.at1s(sys); });
    EXPECT_EQ(RunWith(sys, {"on", "--wait", "3"}), c.code) << sys.out << sys.err;
    EXPECT_EQ(sys.written, c.written);
    EXPECT_EQ(sys.writesWithoutLock, 0);
    EXPECT_NE((sys.out + sys.err).find(c.says), std::string::npos) << sys.out << sys.err;
    EXPECT_LE(sys.now, c.ended);
  }
}

// on and off decide on the state the lamp will have once a pending request
// is done, whatever came before them: another verb's pending request, a
// switching already under way, or a look that falls between the two steps
// that end a switching. The lamp then ends as the last command asked, with
// no request left pending.
TEST(RequestToolLogicTest, TheLastVerbWins) {
  struct Case {
    const char* name;
    bool on;                          // the lamp before
    const char* pending;              // vr.ini's p1 before, or null
    std::function<void(FakeSystem&, FakeModemswitch&)> scene;
    std::vector<std::string> args;
    std::vector<std::string> written;
    const char* says;
    bool endsOn;
  };
  auto none = [](FakeSystem&, FakeModemswitch&) {};
  // A request noticed at once: its switching is under way (ends at 350 ms).
  auto underWay = [](FakeSystem&, FakeModemswitch& m) { m.UnderWay(350ms); };
  // The first of the two steps that end a switching has just been taken.
  auto shownOnKeyNotYetDeleted = [](FakeSystem& s, FakeModemswitch&) {
    s.events.emplace(1ms, DeleteKey(s));
  };
  auto keyDeletedNotYetShownOff = [](FakeSystem& s, FakeModemswitch&) {
    s.events.emplace(1ms, [&s] {
      s.lamp.on = false;
      s.lamp.since = "t1";
    });
  };
  const Case cases[] = {
      {"pending toggle + on, lamp off: the toggle does it", false, "1", none, {"on"}, {},
       "A pending request (p1=1) will switch the lamp on; no other was written.", true},
      {"pending toggle + on, lamp on: the toggle is taken back", true, "1", none, {"on"}, {"0"},
       "A pending request (p1=1) would have switched the lamp off; it was taken back (p1=0), and the lamp stays on.",
       true},
      {"pending toggle + off, lamp off: the toggle is taken back", false, "1", none, {"off"}, {"0"},
       "it was taken back (p1=0), and the lamp stays off.", false},
      {"pending toggle + off, lamp on: the toggle does it", true, "1", none, {"off"}, {},
       "A pending request (p1=1) will switch the lamp off; no other was written.", false},
      {"pending on + off (another program's p1=5)", false, "5", none, {"off"}, {"0"},
       "A pending request (p1=5) would have switched the lamp on; it was taken back", false},
      {"pending off + on", true, "1", none, {"on", "--wait", "5"}, {"0"}, "The lamp is on.", true},
      {"no request pending, lamp off: on writes one", false, nullptr, none, {"on"}, {"1"}, "Request written", true},
      {"the take-back comes too late: asked once more", false, "1", underWay, {"off"}, {"0", "1"},
       "modemswitch had already begun that switching, and the lamp went on; the request is made once more.", false},
      {"too late, with --wait: asked once more and waited for", false, "1", underWay, {"off", "--wait", "5"},
       {"0", "1"}, "The lamp is off.", false},
      {"too late the other way", true, "1", underWay, {"on", "--wait", "5"}, {"0", "1"}, "The lamp is on.", true},
      {"switching on, between its two steps: off", true, "1", shownOnKeyNotYetDeleted, {"off"}, {"1"},
       "Request written", false},
      {"switching on, between its two steps: on", true, "1", shownOnKeyNotYetDeleted, {"on"}, {},
       "The lamp is already on; no request needed.", true},
      {"switching off, between its two steps: on", true, nullptr, keyDeletedNotYetShownOff, {"on"}, {"1"},
       "Request written", true},
      {"switching off, between its two steps: off", true, nullptr, keyDeletedNotYetShownOff, {"off"}, {},
       "The lamp is already off; no request needed.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem sys;
    FakeModemswitch modemswitch(sys);
    sys.lamp.on = c.on;
    if (c.pending) sys.SetFile(std::string("[znah]\r\np1=") + c.pending + "\r\n");
    c.scene(sys, modemswitch);
    EXPECT_EQ(RunWith(sys, c.args), kDone) << sys.out << sys.err;
    EXPECT_EQ(sys.written, c.written);
    EXPECT_EQ(sys.writesWithoutLock, 0);
    EXPECT_NE(sys.out.find(c.says), std::string::npos) << sys.out << sys.err;
    EXPECT_EQ(sys.err, "");
    sys.Sleep(5000ms);  // whatever is still pending or under way ends
    EXPECT_EQ(sys.lamp.on, c.endsOn) << sys.out;
    EXPECT_LT(platform::ini::ParseProfileInt(sys.Key().value_or("0")), 1) << "no request left pending";
  }
}

// The same decisions in Russian: whole sentences, as the tool says them.
TEST(RequestToolLogicTest, WhatOnAndOffDidIsSaidInRussianToo) {
  struct Case {
    bool on;
    const char* pending;
    bool underWay;
    const char* verb;
    const char* out;
  };
  const Case cases[] = {
      {false, "1", false, "on", "Ожидающий выполнения запрос (p1=1) включит лампу; второй не записан.\n"},
      {true, "1", false, "on",
       "Ожидавший выполнения запрос (p1=1) выключил бы лампу; он снят (p1=0), лампа остаётся включённой.\n"},
      {false, "1", true, "off",
       "Ожидавший выполнения запрос (p1=1) включил бы лампу; он снят (p1=0), лампа остаётся выключенной.\n"
       "modemswitch уже начал это переключение, и лампа включилась; запрос записывается ещё раз.\n"
       "Запрос записан: p1=1 в разделе [znah] файла /f/vr.ini.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    FakeSystem sys;
    sys.russian = true;
    FakeModemswitch modemswitch(sys);
    sys.lamp.on = c.on;
    sys.SetFile(std::string("[znah]\r\np1=") + c.pending + "\r\n");
    if (c.underWay) modemswitch.UnderWay(350ms);
    EXPECT_EQ(RunWith(sys, {c.verb}), kDone);
    EXPECT_EQ(sys.out, c.out);
    EXPECT_EQ(sys.err, "");
  }
}

// A second decision after a take-back that came too late leaves a request
// that a later command wrote meanwhile: that one is the last.
TEST(RequestToolLogicTest, ALaterCommandIsNotUndoneByTheOnceMore) {
  FakeSystem sys;
  FakeModemswitch modemswitch(sys);
  sys.SetFile("[znah]\r\np1=1\r\n");
  modemswitch.UnderWay(350ms);
  // Another tool's "on" after the switching: it finds the lamp on, writes
  // nothing... and a toggle of a third program writes a request.
  sys.events.emplace(360ms, [&sys] { sys.SetFile("[znah]\r\np1=1\r\n"); });
  EXPECT_EQ(RunWith(sys, {"off"}), kDone) << sys.out << sys.err;
  EXPECT_EQ(sys.written, std::vector<std::string>{"0"});
  EXPECT_NE(sys.out.find("Meanwhile another program has written a new request (p1=1); that one decides."),
            std::string::npos)
      << sys.out;
}

// modemswitch that ends just as the request is written: the request would
// fire at its next start, so it is taken back.
TEST(RequestToolLogicTest, ModemswitchEndingAroundTheWriteLeavesNoRequest) {
  {
    SCOPED_TRACE("ended while the tool waited for the lock: seen under the lock");
    FakeSystem sys;
    sys.lamp = {true, false, "t0"};
    sys.lockAnswers = {{true, {}}, {false, {}}};
    sys.events.emplace(5ms, [&sys] { sys.lamp.running = false; });
    EXPECT_EQ(RunWith(sys, {"on"}), kNotRunning) << sys.out << sys.err;
    EXPECT_TRUE(sys.written.empty());
    EXPECT_NE(sys.err.find("modemswitch is not running"), std::string::npos) << sys.err;
  }
  {
    SCOPED_TRACE("ended as the request was written: taken back");
    FakeSystem sys;
    sys.lamp = {true, false, "t0"};
    sys.afterWrite = [&sys] { sys.lamp.running = false; };
    EXPECT_EQ(RunWith(sys, {"on"}), kNotRunning) << sys.out << sys.err;
    EXPECT_EQ(sys.written, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(sys.Key(), "0");
    EXPECT_NE(sys.err.find("modemswitch stopped as the request was written; the request was taken back (p1=0)"),
              std::string::npos)
        << sys.err;
  }
  {
    SCOPED_TRACE("ended as the request was written, and another program rewrote the file: left as it is");
    FakeSystem sys;
    sys.lamp = {true, false, "t0"};
    // Reads 1 to 3 come before the write; read 4 asks whether modemswitch still runs.
    sys.beforeLampRead = [&sys](int read) {
      if (read != 4) return;
      sys.lamp.running = false;
      sys.SetFile("[znah]\r\np1=1\r\n[other]\r\nk=v\r\n");
    };
    EXPECT_EQ(RunWith(sys, {"on"}), kNotRunning) << sys.out << sys.err;
    EXPECT_EQ(sys.written, std::vector<std::string>{"1"});
    EXPECT_EQ(sys.err,
              "modemswitch stopped as the request was written, and the request could not be taken back: it stays in "
              "/f/vr.ini and will fire at modemswitch's next start.\n");
  }
}

// toggle --wait: a switching in the last poll before the deadline counts.
TEST(RequestToolLogicTest, ASwitchingJustBeforeTheDeadlineIsReported) {
  for (milliseconds at : {50ms, 950ms, 999ms, 1000ms}) {
    SCOPED_TRACE(at.count());
    FakeSystem sys;
    sys.events.emplace(at, DeleteKey(sys));
    EXPECT_EQ(RunWith(sys, {"--wait", "1"}), kDone) << sys.err;
    EXPECT_NE(sys.out.find("The switching happened"), std::string::npos) << sys.out;
    EXPECT_EQ(sys.written, std::vector<std::string>{"1"}) << "nothing taken back";
  }
  // The deletion lands after the last look, as the take-back asks for the
  // lock: the take-back sees it and reports the switching.
  FakeSystem sys;
  sys.onLock = [&sys](int attempt) {
    if (attempt == 1) DeleteKey(sys)();
  };
  EXPECT_EQ(RunWith(sys, {"--wait", "1"}), kDone) << sys.err;
  EXPECT_NE(sys.out.find("The switching happened"), std::string::npos) << sys.out;
  EXPECT_EQ(sys.written, std::vector<std::string>{"1"}) << "nothing taken back";
}

// The whole sentence a user reads, by language and situation.
TEST(RequestToolLogicTest, MessagesAreWholeSentencesInEachLanguage) {
  struct Case {
    const char* situation;
    bool russian;
    std::function<void(FakeSystem&)> scene;
    std::vector<std::string> args;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"written", false, [](FakeSystem&) {}, {}, "Request written: p1=1 in [znah] of /f/vr.ini.\n", ""},
      {"written", true, [](FakeSystem&) {}, {}, "Запрос записан: p1=1 в разделе [znah] файла /f/vr.ini.\n", ""},
      {"pending", true, [](FakeSystem& s) { s.SetFile("[znah]\r\np1=4\r\n"); }, {},
       "Запрос уже ожидает выполнения (p1=4 в /f/vr.ini); второй не записан.\n", ""},
      {"missing folder", true, [](FakeSystem& s) { s.folderKind = RequestSystem::FolderKind::Missing; }, {}, "",
       "Папки нет: /f/. Запрос не записан.\n"},
      {"folder not entered", true,
       [](FakeSystem& s) {
         s.folderKind = RequestSystem::FolderKind::NoAccess;
         s.folderWhy = Errno(EACCES, "Permission denied");
       },
       {}, "", "Папка /f/ недоступна: нет прав доступа. Запрос не записан.\n"},
      {"folder not entered", false,
       [](FakeSystem& s) {
         s.folderKind = RequestSystem::FolderKind::NoAccess;
         s.folderWhy = Errno(EACCES, "Permission denied");
       },
       {}, "", "The folder /f/ cannot be reached: Permission denied. The request was not written.\n"},
      {"unreadable request file", true, [](FakeSystem& s) { s.unreadable = Errno(EIO, "Input/output error"); }, {},
       "", "Файл запроса нельзя прочитать: /f/vr.ini (ошибка ввода-вывода). Запрос не записан.\n"},
      {"no answer, taken back", true, [](FakeSystem&) {}, {"--wait", "2,5"},
       "Запрос записан: p1=1 в разделе [znah] файла /f/vr.ini.\n",
       "modemswitch не ответил за 2,5 с. Проверьте, запущен ли он и работает ли он с папкой /f/: его папку покажет "
       "modemswitch-request --where, лежащий рядом с ним. Запрос снят (p1=0).\n"},
      {"no answer, taken back", false, [](FakeSystem&) {}, {"--wait", "2.5"},
       "Request written: p1=1 in [znah] of /f/vr.ini.\n",
       "modemswitch did not answer within 2.5 s. Is it running? Does it use this folder (/f/)? A "
       "modemswitch-request next to it shows its folder with --where. The request was taken back (p1=0).\n"},
      {"not running", true, [](FakeSystem& s) { s.lamp = {false, false}; }, {"on"}, "",
       "modemswitch не запущен (файл состояния в папке /f/ никем не заблокирован). Запрос не записан: он сработал бы "
       "позже, когда modemswitch запустят.\n"},
      {"not running", false, [](FakeSystem& s) { s.lamp = {false, false}; }, {"off"}, "",
       "modemswitch is not running (nothing holds its state file in /f/). No request was written: it would fire "
       "later, when modemswitch starts.\n"},
      {"state file with no valid lamp line", false,
       [](FakeSystem& s) { s.lampError = Invalid(Fault::BadContent, "no valid lamp line"); }, {"status"}, "",
       "The state file of modemswitch cannot be read: no valid lamp line.\n"},
      {"state file with no valid lamp line", true,
       [](FakeSystem& s) { s.lampError = Invalid(Fault::BadContent, "no valid lamp line"); }, {"status"}, "",
       "Файл состояния modemswitch нельзя прочитать: неверный формат содержимого.\n"},
      {"state file that is no file", false,
       [](FakeSystem& s) { s.lampError = Invalid(Fault::NotAFile, "not a regular file"); }, {"on"}, "",
       "The state file of modemswitch cannot be read: not a regular file. The request was not written.\n"},
      {"state file that is no file", true,
       [](FakeSystem& s) { s.lampError = Invalid(Fault::NotAFile, "not a regular file"); }, {"on"}, "",
       "Файл состояния modemswitch нельзя прочитать: это не файл. Запрос не записан.\n"},
      {"status in Russian stays a word for scripts", true, [](FakeSystem& s) { s.lamp = {true, false}; },
       {"status"}, "off\n", ""},
      {"bad --wait", true, [](FakeSystem&) {}, {"--wait", "2.5с"}, "",
       "modemswitch-request: --wait: нужно число секунд больше 0 и не больше 86400 (например, 5 или 2,5), а не "
       "«2.5с»\nСправка: modemswitch-request --help\n"},
      {"two actions", false, [](FakeSystem&) {}, {"on", "off"}, "",
       "modemswitch-request: two actions given: \"on\" and \"off\"\nSee: modemswitch-request --help\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.situation) + (c.russian ? " (Russian)" : " (English)"));
    FakeSystem sys;
    sys.russian = c.russian;
    sys.lamp = {true, false};
    c.scene(sys);
    RunWith(sys, c.args);
    EXPECT_EQ(sys.out, c.out);
    EXPECT_EQ(sys.err, c.err);
  }
}

// A pending request that on or off takes back, and what comes after the
// take-back: a write that fails is a failure, a file held for a moment is
// tried again, and modemswitch stopping meanwhile is noticed.
TEST(RequestToolLogicTest, ATakeBackOfAPendingRequestIsReportedAsItWent) {
  struct Case {
    const char* name;
    const char* verb;
    bool on;  // the lamp before; the pending p1=1 would switch it over
    std::vector<platform::Status> writes;
    std::function<void(FakeSystem&)> scene;
    int code;
    std::vector<std::string> written;
    const char* out;
    const char* err;
  };
  const platform::Status full = Errno(ENOSPC, "No space left on device");
  const platform::Status busy = Errno(EBUSY, "Device or resource busy");
  auto none = [](FakeSystem&) {};
  auto stopsAt500ms = [](FakeSystem& s) { s.events.emplace(500ms, [&s] { s.lamp.running = false; }); };
  const Case cases[] = {
      {"off, the take-back cannot be written", "off", false, {full}, none, kNotWritable, {"0"}, "",
       "A pending request (p1=1) will switch the lamp on, and it could not be taken back (No space left on device): "
       "it stays in /f/vr.ini.\n"},
      {"on, the take-back cannot be written", "on", true, {full}, none, kNotWritable, {"0"}, "",
       "A pending request (p1=1) will switch the lamp off, and it could not be taken back (No space left on "
       "device): it stays in /f/vr.ini.\n"},
      {"off, the file held for a moment", "off", false, {busy, busy}, none, kDone, {"0", "0", "0"},
       "A pending request (p1=1) would have switched the lamp on; it was taken back (p1=0), and the lamp stays "
       "off.\n",
       ""},
      {"off, modemswitch stops after the take-back", "off", false, {}, stopsAt500ms, kNotRunning, {"0"},
       "A pending request (p1=1) would have switched the lamp on; it was taken back (p1=0), and the lamp stays "
       "off.\n",
       "modemswitch stopped.\n"},
      {"on, modemswitch stops after the take-back", "on", true, {}, stopsAt500ms, kNotRunning, {"0"},
       "A pending request (p1=1) would have switched the lamp off; it was taken back (p1=0), and the lamp stays "
       "on.\n",
       "modemswitch stopped.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem sys;
    sys.lamp = {true, c.on, "t0"};
    sys.SetFile("[znah]\r\np1=1\r\n");
    sys.writeAnswers = c.writes;
    c.scene(sys);
    EXPECT_EQ(RunWith(sys, {c.verb}), c.code);
    EXPECT_EQ(sys.written, c.written);
    EXPECT_EQ(sys.out, c.out);
    EXPECT_EQ(sys.err, c.err);
    if (c.code == kNotWritable) {
      EXPECT_EQ(sys.Key(), "1") << "the request stays, and the user was told";
    }
    if (c.code == kNotRunning) {
      EXPECT_LE(sys.now, 600ms) << "noticed at the first look after the stop, not at the end of the look";
    }
  }
}

// After a take-back, the look for a switching already under way lasts
// 1.2 s, however long --wait is: the answer then comes at once.
TEST(RequestToolLogicTest, TheLookAfterATakeBackEndsAfterItsOwnSpan) {
  for (const char* wait : {"2", "20", "86400"}) {
    SCOPED_TRACE(wait);
    FakeSystem sys;
    FakeModemswitch modemswitch(sys);
    sys.SetFile("[znah]\r\np1=1\r\n");
    EXPECT_EQ(RunWith(sys, {"off", "--wait", wait}), kDone) << sys.out << sys.err;
    EXPECT_EQ(sys.written, std::vector<std::string>{"0"});
    EXPECT_NE(sys.out.find("The lamp is off."), std::string::npos) << sys.out;
    EXPECT_EQ(sys.now, 1200ms);
    EXPECT_EQ(modemswitch.switchings, 0);
  }
  // A shorter --wait ends the look sooner.
  FakeSystem sys;
  sys.lamp = {true, false, "t0"};
  sys.SetFile("[znah]\r\np1=1\r\n");
  EXPECT_EQ(RunWith(sys, {"off", "--wait", "0.5"}), kDone) << sys.out << sys.err;
  EXPECT_EQ(sys.now, 500ms);
}

// The lamp read before and after the request file must agree: here the
// last two steps of an off-switching fall between the two reads (the key
// deleted, then the lamp shown off). Taken as it stands, the file would
// show the request still pending beside a lamp already off, and on would
// answer that the pending request switches the lamp on, and leave it off.
TEST(RequestToolLogicTest, ASwitchingEndingBetweenTheTwoLampReadsIsLookedAtAgain) {
  FakeSystem sys;
  sys.lamp = {true, true, "t0"};
  sys.SetFile("[znah]\r\np1=1\r\n");
  // Read 1 before the lock, read 2 before the file, read 3 after it.
  sys.beforeLampRead = [&sys](int read) {
    if (read != 3) return;
    DeleteKey(sys)();
    sys.lamp.on = false;
    sys.lamp.since = "t1";
  };
  EXPECT_EQ(RunWith(sys, {"on"}), kDone) << sys.out << sys.err;
  EXPECT_EQ(sys.written, std::vector<std::string>{"1"});
  EXPECT_EQ(sys.out, "Request written: p1=1 in [znah] of /f/vr.ini.\n");
  EXPECT_EQ(sys.err, "");
}

// on --wait is done when the lamp is on and no request is pending that
// would still switch it off: another program's request written as the
// lamp goes on is not overlooked.
TEST(RequestToolLogicTest, WaitingForTheLampCountsARequestStillPending) {
  FakeSystem sys;
  sys.lamp = {true, false, "t0"};
  sys.events.emplace(1000ms, [&sys] {
    sys.lamp.on = true;
    sys.lamp.since = "t1000";
    sys.SetFile("[znah]\r\np1=7\r\n");
  });
  EXPECT_EQ(RunWith(sys, {"on", "--wait", "3"}), kNoAnswer) << sys.out << sys.err;
  EXPECT_EQ(sys.out, "Request written: p1=1 in [znah] of /f/vr.ini.\n");
  EXPECT_NE(sys.err.find("modemswitch did not answer within 3 s."), std::string::npos) << sys.err;
  EXPECT_NE(sys.err.find("The request file was changed after the request was written; it is left as it is."),
            std::string::npos)
      << sys.err;
  EXPECT_EQ(sys.written, std::vector<std::string>{"1"});
  EXPECT_EQ(sys.Key(), "7");
  EXPECT_EQ(sys.now, 3000ms);
}

// Another program switches through RunCommand: the same logic, its
// sentences returned rather than printed, its values checked as the command
// line checks them.
TEST(RequestToolLogicTest, RunCommandGivesTheCodeAndTheSentences) {
  using Verb = Options::Verb;
  struct Case {
    const char* name;
    Command command;
    bool russian;
    int code;
    const char* out;
    const char* err;  // "" for none
  };
  const Case cases[] = {
      {"status", {Verb::Status, "/f", std::nullopt, 1}, false, kLampOff, "off\n", ""},
      {"on, waited for", {Verb::On, "/f", 5000ms, 1}, false, kDone,
       "Request written: p1=1 in [znah] of /f/vr.ini.\nThe lamp is on.\n", ""},
      {"toggle with a value", {Verb::Toggle, "/f", std::nullopt, 7}, false, kDone,
       "Request written: p1=7 in [znah] of /f/vr.ini.\n", ""},
      {"the wait in the message, in Russian", {Verb::Toggle, "/f", 2500ms, 1}, true, kNoAnswer,
       "Запрос записан: p1=1 в разделе [znah] файла /f/vr.ini.\n",
       "modemswitch не ответил за 2,5 с. Проверьте, запущен ли он и работает ли он с папкой /f/: его папку покажет "
       "modemswitch-request --where, лежащий рядом с ним. Запрос снят (p1=0).\n"},
      {"no wait at all", {Verb::On, "/f", 0ms, 1}, false, kBadArguments, "",
       "--wait: a number of seconds above 0 and at most 86400 is needed (such as 5 or 2.5), not \"0\"\n"},
      {"a negative wait", {Verb::On, "/f", -500ms, 1}, false, kBadArguments, "",
       "--wait: a number of seconds above 0 and at most 86400 is needed (such as 5 or 2.5), not \"-0.5\"\n"},
      {"a value below 1", {Verb::Toggle, "/f", std::nullopt, 0}, false, kBadArguments, "",
       "--value: a whole number from 1 to 2147483647 is needed, not \"0\" (0 or less would request nothing)\n"},
      {"status with a wait", {Verb::Status, "/f", 1000ms, 1}, false, kBadArguments, "",
       "status only reads the state: --wait and --value do not apply to it\n"},
      {"an empty folder name", {Verb::Status, "", std::nullopt, 1}, false, kBadArguments, "",
       "--folder: the folder name is empty\n"},
      {"the default folder", {Verb::Status, std::nullopt, std::nullopt, 1}, false, kLampOff, "off\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem sys;
    sys.russian = c.russian;
    sys.lamp = {true, false, "t0"};
    if (c.command.verb == Verb::On) {
      sys.events.emplace(1000ms, [&sys] {
        sys.lamp.on = true;
        DeleteKey(sys)();
      });
    }
    const CommandResult result = RunCommand(c.command, sys);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(sys.out + sys.err, "") << "nothing printed";
  }
}

TEST(RequestToolLogicTest, WaitSpansAreWrittenAsTheCommandLineTakesThem) {
  for (milliseconds span : {1ms, 500ms, 2500ms, 2250ms, 5000ms, 86400000ms}) {
    for (bool russian : {false, true}) {
      const std::string text = WaitSecondsText(span, russian);
      EXPECT_EQ(text.find(russian ? '.' : ','), std::string::npos) << text;
      EXPECT_EQ(ParseWaitSeconds(text), span) << text;
    }
  }
  EXPECT_EQ(WaitSecondsText(2500ms, true), "2,5");
  EXPECT_EQ(WaitSecondsText(5000ms, false), "5");
  EXPECT_EQ(WaitSecondsText(1ms, false), "0.001");
}

}  // namespace
}  // namespace request_tool
