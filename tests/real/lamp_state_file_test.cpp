// The lamp state file on real folders: the writer's hold and in-place
// updates, and what a reader sees from this process, from another one, and
// after the writer was killed.

#include "platform/posix/lamp_state_file.h"
#include "platform/posix/folder_claim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::FormatLampState;
using platform::LampState;
using platform::posix::LampStateFile;
using platform::posix::ReadLampState;

// The tests build the file's path by plain concatenation, folder_ + kLampStateFileName, so folder_
// must keep the trailing slash that SetUp adds to root_.
class LampStateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("lamp-state-" + std::to_string(::getpid()));
    // The folder name holds nothing but the process id, which the system may use again, so the
    // remains of a run that died before TearDown are removed first.
    fs::remove_all(root_);
    fs::create_directories(root_);
    folder_ = root_.string() + "/";
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string FileText() const {
    std::ifstream in(folder_ + platform::kLampStateFileName, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void PutFile(const std::string& text) const {
    std::ofstream(folder_ + platform::kLampStateFileName, std::ios::binary) << text;
  }
  LampState Read() const {
    LampState state;
    // The marker shows whether a successful read really set the field: with a missing file since
    // must come back as "", not as "untouched".
    state.since = "untouched";
    const platform::Status status = ReadLampState(folder_, state);
    EXPECT_TRUE(status.ok()) << status.ToString();
    return state;
  }

  fs::path root_;
  std::string folder_;
};

// A missing file is an answer and not an error: Read itself expects an ok status before the fields
// are checked.
TEST_F(LampStateFileTest, MissingFileIsNotRunningAndOff) {
  const LampState state = Read();
  EXPECT_FALSE(state.running);
  EXPECT_FALSE(state.on);
  EXPECT_EQ(state.since, "");
}

TEST_F(LampStateFileTest, HeldWhileOpenUpdatedInPlaceAndKeptAfterClose) {
  LampStateFile writer;
  // The mode check below expects 0644, so the mask is fixed for the time of Open. It is put back
  // before the first assertion, which could leave the test early.
  const mode_t oldMask = ::umask(022);
  const platform::Status opened = writer.Open(folder_);
  ::umask(oldMask);
  ASSERT_TRUE(opened.ok()) << opened.ToString();

  struct stat st {};
  ASSERT_EQ(::stat((folder_ + platform::kLampStateFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The inode number tells an update in place from a new file renamed over the old one, which the
  // text alone could not show.
  const ino_t inode = st.st_ino;

  ASSERT_TRUE(writer.Write(FormatLampState(true, "2026-12-16T18:30:05+03:00", false)).ok());
  LampState state = Read();  // a second open file description in this process
  EXPECT_TRUE(state.running);
  EXPECT_TRUE(state.on);
  EXPECT_EQ(state.since, "2026-12-16T18:30:05+03:00");

  // A shorter text leaves no tail of the longer one behind, in the same file.
  ASSERT_TRUE(writer.Write("lamp=off\n").ok());
  // The text before this one also carried a time, so it was longer than these 9 bytes. Comparing
  // the whole file shows a tail that the reader might skip.
  EXPECT_EQ(FileText(), "lamp=off\n");
  ASSERT_EQ(::stat((folder_ + platform::kLampStateFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode) << "updated in place, not replaced";
  state = Read();
  EXPECT_TRUE(state.running);
  EXPECT_FALSE(state.on);

  writer.Close();
  state = Read();
  EXPECT_FALSE(state.running);
  EXPECT_FALSE(state.on);
  EXPECT_EQ(FileText(), "lamp=off\n") << "the last state stays for readers";
  EXPECT_FALSE(writer.Write("lamp=on\n").ok()) << "a closed writer writes nothing";
}

TEST_F(LampStateFileTest, AFileCreatedButNotYetWrittenReadsOff) {
  LampStateFile writer;
  ASSERT_TRUE(writer.Open(folder_).ok());
  LampState state = Read();
  EXPECT_TRUE(state.running);
  EXPECT_FALSE(state.on);
  EXPECT_EQ(state.since, "");
  writer.Close();  // a run that never got to write, as "/ih"
  state = Read();
  EXPECT_FALSE(state.running);
  EXPECT_FALSE(state.on);
}

TEST_F(LampStateFileTest, OneWriterPerFolder) {
  LampStateFile first;
  ASSERT_TRUE(first.Open(folder_).ok());
  LampStateFile second;
  // The refusal has to come at once. Both writers live in one thread, so an Open that waited for
  // the first to let go would hang here.
  const platform::Status refused = second.Open(folder_);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.code(), EWOULDBLOCK) << refused.ToString();
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  EXPECT_TRUE(second.Open(folder_).ok()) << "free again once the first lets go";
}

TEST_F(LampStateFileTest, AWriterThatIsJustEndingIsWaitedFor) {
  // An earlier modemswitch on the same folder that lets go a moment after
  // the next one starts (a quick restart): the new one holds the file then.
  LampStateFile first;
  ASSERT_TRUE(first.Open(folder_).ok());
  std::thread ending([&first] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first.Close();
  });
  LampStateFile second;
  const platform::Status opened = second.Open(folder_);
  ending.join();
  EXPECT_TRUE(opened.ok()) << opened.ToString();
  EXPECT_TRUE(Read().running);
}

TEST_F(LampStateFileTest, ReadersInATightLoopNeverSpoilTheStart) {
  // Two readers that look as fast as they can (scripts calling "status" in
  // a loop) while the writer starts and ends twenty times: every start
  // holds the file and publishes.
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, sawRunning{0}, errors{0};
  auto reader = [&] {
    while (!stop) {
      LampState state;
      if (ReadLampState(folder_, state).ok()) {
        ++reads;
        if (state.running) ++sawRunning;
      } else {
        ++errors;
      }
    }
  };
  std::thread one(reader), two(reader);
  for (int start = 0; start < 20; ++start) {
    LampStateFile writer;
    const platform::Status opened = writer.Open(folder_);
    ASSERT_TRUE(opened.ok()) << "start " << start << ": " << opened.ToString();
    ASSERT_TRUE(writer.Write(FormatLampState(start % 2 == 0, "t" + std::to_string(start), false)).ok())
        << "start " << start;
    LampState state;
    ASSERT_TRUE(ReadLampState(folder_, state).ok());
    EXPECT_TRUE(state.running) << "start " << start;
    EXPECT_EQ(state.since, "t" + std::to_string(start)) << "start " << start;
    // Let the readers see it held for a moment before the next start.
    const int before = sawRunning;
    for (int i = 0; i < 1000 && sawRunning == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  one.join();
  two.join();
  EXPECT_GT(reads, 0);
  EXPECT_GT(sawRunning, 0) << "the readers looked while the file was held";
  EXPECT_EQ(errors, 0) << "a reader beside the writer reads a whole state";
}

TEST_F(LampStateFileTest, AReaderTakesNothingTheWriterNeeds) {
  // The test other programs are told to make (README): F_OFD_GETLK from
  // an open of their own answers the writer's write lock over the whole
  // file, and takes nothing.
  LampStateFile writer;
  ASSERT_TRUE(writer.Open(folder_).ok());
  const int fd = ::open((folder_ + platform::kLampStateFileName).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_type, F_WRLCK) << "the writer holds a write lock over the whole file";
  EXPECT_EQ(probe.l_len, 0);
  ::close(fd);
  writer.Close();
  EXPECT_FALSE(Read().running);
}

TEST_F(LampStateFileTest, AnotherProcessSeesRunningUntilTheWriterIsKilled) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The child holds the file and reports through the pipe once Open and Write are done, so the
  // parent does not read the state too early.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LampStateFile writer;
    const bool ok = writer.Open(folder_).ok() && writer.Write(FormatLampState(true, "t1", false)).ok();
    const char byte = ok ? '1' : '0';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    // The child stays here with the file open until SIGKILL. No destructor or Close runs, so it is
    // the system that ends the hold.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent has closed its own write end, so a child that dies before writing gives end of
  // file: read returns 0 and the test fails instead of blocking.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(byte, '1') << "the child could not open the file";

  LampState state = Read();
  EXPECT_TRUE(state.running);
  EXPECT_TRUE(state.on);
  LampStateFile second;
  EXPECT_FALSE(second.Open(folder_).ok()) << "held by the other process";

  ::kill(child, SIGKILL);
  int wstatus = 0;
  // kill merely sends the signal. Once waitpid has returned, the child has ended and its
  // descriptors are closed, so the next read cannot still find the hold.
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  state = Read();
  EXPECT_FALSE(state.running) << "a killed writer's hold is gone";
  EXPECT_TRUE(state.on) << "the last known state stays";
  EXPECT_EQ(state.since, "t1");
}

TEST_F(LampStateFileTest, BadFilesAndFoldersGiveAnErrorNotAHang) {
  LampState state;
  state.since = "untouched";

  // Faults of the file itself say so, not some errno: the request tool puts
  // them into words of its own.
  using Fault = platform::Status::Fault;
  PutFile("lamp=dim\n");
  platform::Status status = ReadLampState(folder_, state);
  EXPECT_FALSE(status.ok()) << "a file without a valid lamp line";
  EXPECT_EQ(status.fault(), Fault::BadContent) << status.ToString();
  EXPECT_EQ(state.since, "untouched") << "out is left alone on an error";
  fs::remove(folder_ + platform::kLampStateFileName);

  ASSERT_EQ(::mkfifo((folder_ + platform::kLampStateFileName).c_str(), 0644), 0);
  status = ReadLampState(folder_, state);
  EXPECT_EQ(status.fault(), Fault::NotAFile) << "a FIFO is refused by the reader: " << status.ToString();
  LampStateFile writer;
  status = writer.Open(folder_);
  EXPECT_EQ(status.fault(), Fault::NotAFile) << "and by the writer: " << status.ToString();
  fs::remove(folder_ + platform::kLampStateFileName);

  fs::create_directory(folder_ + platform::kLampStateFileName);
  status = ReadLampState(folder_, state);
  EXPECT_EQ(status.fault(), Fault::NotAFile) << "a folder is refused: " << status.ToString();
  EXPECT_FALSE(writer.Open(folder_).ok());
  fs::remove(folder_ + platform::kLampStateFileName);

  const std::string missing = folder_ + "missing/";
  status = writer.Open(missing);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.code(), ENOENT);
  EXPECT_NE(status.context().find(missing + platform::kLampStateFileName), std::string::npos)
      << status.ToString();
}

TEST_F(LampStateFileTest, AWriterWithoutWriteAccessIsRefusedWithTheCause) {
  // Run as an ordinary user: root may write anywhere.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  // The child gives up root for good, while the parent keeps its rights and can still remove the
  // folder. The result travels as an exit code, since a failed expectation in the child would not
  // reach the parent.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: after setuid has given up root, setgid to another group would be
    // refused.
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    if (::access(root_.c_str(), W_OK) == 0) ::_exit(11);  // the folder's owner: nothing to try
    LampStateFile writer;
    const platform::Status status = writer.Open(folder_);
    ::_exit(!status.ok() && status.code() == EACCES ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  if (WEXITSTATUS(wstatus) == 11) GTEST_SKIP() << "the test user owns the folder";
  EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "10: could not drop root; 1: not refused with EACCES";
}

}  // namespace

namespace {

TEST(LampStateTime, SinceIsLocalTimeWithTheZonesOffset) {
  struct Case {
    const char* tz;
    const char* offset;
  };
  const Case cases[] = {{"MSK-3", "+03:00"}, {"EST5", "-05:00"}, {"UTC0", "+00:00"}, {"IST-5:30", "+05:30"}};
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  for (const Case& c : cases) {
    ::setenv("TZ", c.tz, 1);
    ::tzset();
    const std::string since = platform::posix::LocalTimeNow();
    EXPECT_EQ(since.size(), 25u) << c.tz << ": " << since;
    EXPECT_EQ(since.substr(since.size() - 6), c.offset) << c.tz << ": " << since;
  }
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(LampStatePublisher, AFileThatCannotBeHeldGivesItsCauseAtEveryPublication) {
  platform::posix::PosixLampStatePublisher publisher;
  const platform::Status opened = publisher.Open("/nonexistent-folder-for-lamp-state/");
  ASSERT_FALSE(opened.ok());
  const platform::Status published = publisher.Publish(true, "t", "");
  EXPECT_FALSE(published.ok());
  EXPECT_EQ(published.code(), ENOENT) << published.ToString();
  EXPECT_EQ(published.context(), opened.context());
}

// Only one program on one files folder: the second publisher learns that the
// file is held and by which program, and a file that names something else is
// no holder's name to repeat.
TEST_F(LampStateFileTest, ASecondPublisherLearnsWhoHoldsTheFolder) {
  using platform::posix::HeldByAnother;
  using platform::posix::HolderOf;
  using platform::posix::PosixLampStatePublisher;
  PosixLampStatePublisher first("modemswitchd");
  ASSERT_TRUE(first.Open(folder_).ok());
  ASSERT_TRUE(first.Publish(false, "s", "").ok());
  EXPECT_EQ(FileText(), "lamp=off\nsince=s\nprogram=modemswitchd\n");

  PosixLampStatePublisher second("modemswitch");
  const platform::Status held = second.Open(folder_);
  EXPECT_TRUE(HeldByAnother(held)) << held.ToString();
  EXPECT_EQ(HolderOf(folder_), "modemswitchd");
  EXPECT_EQ(FileText(), "lamp=off\nsince=s\nprogram=modemswitchd\n") << "the second one wrote nothing";

  struct Case {
    const char* text;
    const char* holder;
  };
  const Case cases[] = {
      {"lamp=on\nsince=s\n", "modemswitch"},  // written before the line existed
      {"lamp=on\nprogram=modemswitch\n", "modemswitch"},
      {"lamp=on\nprogram=\x1b[2Jrm -rf\n", ""},  // not a name this project writes
      {"not a state file\n", ""},
  };
  for (const Case& c : cases) {
    PutFile(c.text);  // as another writer left it
    EXPECT_EQ(HolderOf(folder_), c.holder) << c.text;
  }
  EXPECT_FALSE(HeldByAnother(platform::Status::Ok()));
}

// The claim of a folder whose last run was killed while on: "off" in the
// claimant's name at once, before the program has built anything, so that
// a reader never takes the dead run's "on" for the new one's, and a second
// program is told who holds the folder now.
TEST_F(LampStateFileTest, AClaimSaysOffAtOnceInTheClaimantsName) {
  using platform::posix::ClaimFilesFolder;
  using platform::posix::FolderClaim;
  using platform::posix::PosixLampStatePublisher;
  PutFile("lamp=on\nsince=s\nprogram=modemswitchd\n");
  PosixLampStatePublisher window("modemswitch");
  const FolderClaim claim = ClaimFilesFolder(window, folder_);
  ASSERT_EQ(claim.outcome, FolderClaim::Outcome::Held) << claim.status.ToString();
  platform::LampState seen;
  ASSERT_TRUE(platform::posix::ReadLampState(folder_, seen).ok());
  EXPECT_TRUE(seen.running);
  EXPECT_FALSE(seen.on);
  EXPECT_EQ(seen.program, "modemswitch");
  EXPECT_TRUE(window.OnAtLastRun()) << "the last run's lamp stays known for [start] state=last";

  PosixLampStatePublisher service("modemswitchd");
  const FolderClaim refused = ClaimFilesFolder(service, folder_);
  EXPECT_EQ(refused.outcome, FolderClaim::Outcome::HeldByAnother);
  EXPECT_EQ(refused.holder, "modemswitch");
}

}  // namespace

namespace {

// What a start learns of the last run: the lamp as the file said it when the
// publisher took hold of it, before its own first write.
TEST_F(LampStateFileTest, ThePublisherKnowsTheLampOfTheLastRun) {
  using platform::posix::PosixLampStatePublisher;
  struct Case {
    const char* text;  // nullptr: no file
    bool on;
  };
  const Case cases[] = {
      {nullptr, false},
      {"", false},
      {"lamp=on\nsince=s\nprogram=modemswitchd\n", true},
      {"lamp=on\r\nsince=s\r\n", true},  // written on Windows
      {"lamp=off\nsince=s\n", false},
      {"lamp=on\nlamp=off\n", false},  // the last line counts
      {"garbage\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    fs::remove(folder_ + platform::kLampStateFileName);
    if (c.text) PutFile(c.text);
    PosixLampStatePublisher publisher("modemswitchd");
    ASSERT_TRUE(publisher.Open(folder_).ok());
    ASSERT_TRUE(publisher.Publish(false, "now", "").ok());
    EXPECT_EQ(publisher.OnAtLastRun(), c.on) << "the first publication changes nothing of it";
  }
  PosixLampStatePublisher notHeld;
  EXPECT_FALSE(notHeld.OnAtLastRun());
}

}  // namespace

// A reader in a tight loop beside a writer that alternates a long text and a
// short one, as fast as switchings never come: every read is one of the two
// states as written, never the short one with the long one's tail (its
// error line), never "no valid lamp line".
TEST_F(LampStateFileTest, AReaderBesideTheWriterSeesOnlyWholeStates) {
  platform::posix::LampStateFile writer;
  ASSERT_TRUE(writer.Open(folder_).ok());
  const std::string since = "2027-01-04T12:00:00+00:00";
  const std::string longText = platform::FormatLampState(
      false, since, false, "modemswitchd", "COM-порт указан неверно. Нажмите \"Сброс\" и введите другой порт.");
  const std::string shortText = platform::FormatLampState(true, since, false, "modemswitchd", "");
  ASSERT_TRUE(writer.Write(longText).ok());
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::thread writing([&] {
    for (int i = 0; !stop; ++i) {
      writer.Write(i % 2 ? longText : shortText).IgnoreError();
      ++writes;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  int failed = 0, mixed = 0, reads = 0;
  std::string example;
  // Until the writer has raced the reader many times, however slow the machine.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((writes < 5000 || reads < 5000) && std::chrono::steady_clock::now() < giveUp) {
    platform::LampState state;
    ++reads;
    if (const platform::Status s = platform::posix::ReadLampState(folder_, state); !s.ok()) {
      if (++failed == 1) example = s.ToString();
    } else if (state.on != state.error.empty()) {
      if (++mixed == 1) example = std::string(state.on ? "on" : "off") + " with error \"" + state.error + "\"";
    }
  }
  stop = true;
  writing.join();
  EXPECT_EQ(failed, 0) << "of " << reads << " reads beside " << writes << " writes: " << example;
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads beside " << writes << " writes, for example " << example;
}
