#include "modemswitch-mqtt/command_queue.h"

#include <algorithm>

namespace mqtt_bridge {

void CommandQueue::Received(Clock::time_point now, const std::string& topic, const std::string& payload,
                            bool retained) {
  if (retained) {
    // A retained command would switch again at every connection.
    log_.Log(say_({"команда «{payload}» в теме {topic} сохранена на брокере с флагом retain и не выполняется; удалите её: "
                   "mosquitto_pub -r -n -t {topic}",
                   "ignored a retained command \"{payload}\" on {topic} (clear it: mosquitto_pub -r -n -t {topic})"},
                  {{"payload", Printable(payload)}, {"topic", topic}}));
    return;
  }
  const ParsedCommand parsed = ParseCommand(payload);
  if (!parsed.command) {
    if (parsed.tooLong)
      log_.Log(say_({"пропущена команда длиннее {max} байт", "ignored: a payload longer than {max} bytes"},
                    {{"max", std::to_string(kMaxPayloadBytes)}}));
    else
      log_.Log(say_({"неизвестная команда «{payload}» пропущена (допустимы ON, OFF и TOGGLE)",
                     "ignored: unknown payload \"{payload}\" (ON, OFF or TOGGLE)"},
                    {{"payload", parsed.payload}}));
    return;
  }
  if (run_) {
    if (waiting_)
      log_.Log(say_({"команда {old} заменена более новой командой {new}", "command {old} replaced by the newer {new}"},
                    {{"old", CommandPayload(*waiting_)}, {"new", CommandPayload(*parsed.command)}}));
    else
      log_.Log(say_({"команда {new} ждёт завершения команды {old}", "command {new} waits for {old} to end"},
                    {{"new", CommandPayload(*parsed.command)}, {"old", CommandPayload(run_->command)}}));
  }
  waiting_ = parsed.command;
  RunNext(now);
}

void CommandQueue::RunNext(Clock::time_point now) {
  if (run_ || !waiting_ || stopped_) return;
  const Command command = *waiting_;
  waiting_.reset();
  switch (gate_()) {
    case Gate::Unreadable:
      // Not knowing whether modemswitch runs, a request could fire later.
      log_.Log(say_({"команда {command} не выполнена: файл состояния нельзя прочитать",
                     "command {command} ignored: the lamp state cannot be read"},
                    {{"command", CommandPayload(command)}}));
      return;
    case Gate::NotRunning:
      log_.Log(say_({"modemswitch не запущен: команда {command} не выполнена, запрос не записан",
                     "modemswitch is not running: command {command} ignored, no request written"},
                    {{"command", CommandPayload(command)}}));
      return;
    case Gate::Open:
      break;
  }
  std::string error;
  const int id = runner_.Start(command, error);
  if (id < 0) {
    log_.Log(say_({"команда {command} не выполнена: {error}", "command {command} not run: {error}"},
                  {{"command", CommandPayload(command)}, {"error", error}}));
    return;
  }
  run_ = Run{id, command, now + kRequestDeadline};
  log_.Log(say_({"команда {command}: запущен modemswitch-request (pid {pid})",
                 "command {command}: started modemswitch-request (pid {pid})"},
                {{"command", CommandPayload(command)}, {"pid", std::to_string(id)}}));
}

bool CommandQueue::Ended(int id, RequestEnd end) {
  if (!run_ || run_->id != id) return false;
  const std::string pid = std::to_string(id);
  if (!end.exited && !run_->killed)
    log_.Log(say_({"modemswitch-request (pid {pid}) завершён сигналом {signal}",
                   "modemswitch-request (pid {pid}) killed by signal {signal}"},
                  {{"pid", pid}, {"signal", std::to_string(end.code)}}));
  else if (end.exited && end.code != 0)
    log_.Log(say_({"modemswitch-request (pid {pid}) завершился с кодом {code}",
                   "modemswitch-request (pid {pid}) ended with exit code {code}"},
                  {{"pid", pid}, {"code", std::to_string(end.code)}}));
  else if (end.exited)
    log_.Log(say_({"команда {command} выполнена", "command {command} done"}, {{"command", CommandPayload(run_->command)}}));
  run_.reset();
  return true;
}

void CommandQueue::Tick(Clock::time_point now) {
  if (!run_ || run_->killed || now < run_->deadline) return;
  run_->killed = true;
  runner_.Kill(run_->id);
  log_.Log(say_({"modemswitch-request (pid {pid}) не завершился за {seconds} с и принудительно завершён",
                 "modemswitch-request (pid {pid}) did not end in {seconds} s and was killed"},
                {{"pid", std::to_string(run_->id)}, {"seconds", std::to_string(kRequestDeadline.count())}}));
}

Clock::time_point CommandQueue::NextDue() const {
  return run_ && !run_->killed ? run_->deadline : Clock::time_point::max();
}

void CommandQueue::Stop() {
  stopped_ = true;
  waiting_.reset();
  if (run_ && !run_->killed) {
    run_->killed = true;
    runner_.Kill(run_->id);
  }
}

}  // namespace mqtt_bridge
