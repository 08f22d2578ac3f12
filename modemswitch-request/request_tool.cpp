// The request tool's entry: the command line, and one command run against
// a system, for the tool itself and for other programs.

#include "modemswitch-request/request_tool.h"

#include "modemswitch-request/request_messages.h"
#include "modemswitch-request/session.h"
#include "modemswitch-request/switching.h"
#include "modemswitch-request/waiting.h"
#include "platform/version.h"

namespace request_tool {

namespace {

ExitCode Toggle(Session& s) {
  if (Step ended = Place(s)) return *ended;
  return s.options.wait ? WaitForDeletion(s) : kDone;
}

ExitCode Switch(Session& s) {
  if (s.options.wait) s.deadline = s.sys.Now() + *s.options.wait;
  if (Step ended = SwitchTo(s)) return *ended;
  return s.options.wait ? WaitForLamp(s) : kDone;
}

ExitCode Status(Session& s) {
  LampLook lamp;
  if (Step failed = s.ReadLamp(lamp)) return *failed;
  // Values for scripts: the same words in every language.
  if (!lamp.running) {
    s.sys.Out("not running\n");
    return kNotRunning;
  }
  s.sys.Out(lamp.on ? "on\n" : "off\n");
  return lamp.on ? kDone : kLampOff;
}

// Another system's answers, with what the tool says kept instead of shown.
class Captured : public RequestSystem {
 public:
  explicit Captured(RequestSystem& inner) : inner_(inner) {}
  std::string out, err;

  std::string DefaultFolder() override { return inner_.DefaultFolder(); }
  std::string NormalizeFolder(const std::string& folder) override { return inner_.NormalizeFolder(folder); }
  bool DefaultFolderIsMadeByModemswitch() override { return inner_.DefaultFolderIsMadeByModemswitch(); }
  FolderKind LookAtFolder(const std::string& folder, platform::Status& why) override {
    return inner_.LookAtFolder(folder, why);
  }
  LockAttempt TryLockFolder(const std::string& folder) override { return inner_.TryLockFolder(folder); }
  FileLook LookAtFile(const std::string& path) override { return inner_.LookAtFile(path); }
  KeyState ReadRequest(const std::string& path) override { return inner_.ReadRequest(path); }
  platform::Status WriteRequest(const std::string& path, const std::string* value) override {
    return inner_.WriteRequest(path, value);
  }
  bool IsMomentary(const platform::Status& status) override { return inner_.IsMomentary(status); }
  platform::Status ReadLamp(const std::string& folder, LampLook& lamp) override {
    return inner_.ReadLamp(folder, lamp);
  }
  void Sleep(std::chrono::milliseconds span) override { inner_.Sleep(span); }
  std::chrono::steady_clock::time_point Now() override { return inner_.Now(); }
  void Out(const std::string& text) override { out += text; }
  void Err(const std::string& text) override { err += text; }
  bool Russian() override { return inner_.Russian(); }

 private:
  RequestSystem& inner_;
};

}  // namespace

ExitCode RunOptions(const Options& options, RequestSystem& system) {
  Session s(system, options);
  if (options.action == Options::Action::Where) {
    system.Out(s.folder + "\n" + s.path + "\n");
    return kDone;
  }
  if (Step failed = s.CheckFolder()) return *failed;
  switch (options.verb) {
    case Options::Verb::Toggle:
      return Toggle(s);
    case Options::Verb::Status:
      return Status(s);
    case Options::Verb::On:
    case Options::Verb::Off:
      return Switch(s);
  }
  return kInternalError;
}

int Run(const std::vector<std::string>& args, RequestSystem& system) {
  const bool russian = system.Russian();
  const ParsedArguments parsed = ParseArguments(args, russian);
  if (!parsed.ok) {
    system.Err("modemswitch-request: " + parsed.error + "\n" + messages::SeeHelp(russian));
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
  return RunOptions(parsed.options, system);
}

CommandResult RunCommand(const Command& command, RequestSystem& system) {
  Captured captured(system);
  const bool russian = captured.Russian();
  // The command's values go through the command line's own checks.
  std::vector<std::string> args = {VerbName(command.verb)};
  if (command.value != 1) args.insert(args.end(), {"--value", std::to_string(command.value)});
  if (command.folder) args.insert(args.end(), {"--folder", *command.folder});
  if (command.wait) args.insert(args.end(), {"--wait", WaitSecondsText(*command.wait, false)});
  ParsedArguments parsed = ParseArguments(args, russian);
  CommandResult result;
  if (!parsed.ok) {
    result.code = kBadArguments;
    result.err = parsed.error + "\n";
    return result;
  }
  if (command.wait) parsed.options.waitText = WaitSecondsText(*command.wait, russian);
  result.code = RunOptions(parsed.options, captured);
  result.out = std::move(captured.out);
  result.err = std::move(captured.err);
  return result;
}

}  // namespace request_tool
