#include "modemswitch-mqtt/broker_link.h"

#include <algorithm>
#include <cstdio>

namespace mqtt_bridge {

namespace {

using platform::Text;

// The broker's answers that mean "not these credentials" (MQTT 3.1.1: 4
// and 5; MQTT 5: bad user name or password, not authorised).
bool CredentialsRefused(int reason) { return reason == 4 || reason == 5 || reason == 0x86 || reason == 0x87; }

// "I speak only an older MQTT": MQTT 3.1.1's 1, MQTT 5's 0x84.
bool ProtocolRefused(int reason) { return reason == 1 || reason == 0x84; }

// The broker's answer in words, with its code: MQTT 3.1.1's code and MQTT
// 5's reason code for the same refusal share a line.
std::string ReasonText(int reason, const Voice& say) {
  struct Known {
    int v311;  // -1: MQTT 5 only
    int v5;
    Text words;
  };
  static const Known kKnown[] = {
      {1, 0x84, {"версия протокола не поддерживается", "unsupported protocol version"}},
      {2, 0x85, {"недопустимый идентификатор клиента", "client identifier not valid"}},
      {3, 0x88, {"сервер недоступен", "server unavailable"}},
      {4, 0x86, {"неверное имя пользователя или пароль", "bad user name or password"}},
      {5, 0x87, {"нет прав", "not authorized"}},
      {-1, 0x89, {"сервер занят", "server busy"}},
      {-1, 0x8A, {"клиент заблокирован", "banned"}},
  };
  char code[16];
  std::snprintf(code, sizeof code, "0x%02x", reason);
  for (const Known& k : kKnown)
    if (reason == k.v311 || reason == k.v5) return say(k.words) + " (" + code + ")";
  return say({"код {code}", "reason {code}"}, {{"code", code}});
}

std::string Seconds(std::chrono::milliseconds span) {
  const long ms = static_cast<long>(span.count());
  return ms % 1000 == 0 ? std::to_string(ms / 1000) : std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
}

}  // namespace

BrokerLink::BrokerLink(const Settings& settings, const std::string& folder, Attempts attempts, Voice voice,
                       MqttClient& client, LogSink& log)
    : settings_(settings), folder_(folder), attempts_(attempts), say_(voice), client_(client), log_(log) {}

std::string BrokerLink::Broker() const { return settings_.host + ":" + std::to_string(settings_.Port()); }

void BrokerLink::Start(Clock::time_point now) { StartAttempt(now); }

void BrokerLink::StartAttempt(Clock::time_point now) {
  state_ = State::Connecting;
  attemptStarted_ = now;
  client_.Connect(protocol_);
}

void BrokerLink::Close() {
  client_.Disconnect();
  state_ = State::Closed;
}

void BrokerLink::End(GiveUp why, const std::string& text) {
  Close();
  if (listener_) listener_->LinkGaveUp(why, text);
}

void BrokerLink::Failed(Clock::time_point now, const std::string& why) {
  if (attempts_ == Attempts::One) {
    End(GiveUp::Unreachable, why);
    return;
  }
  client_.Disconnect();
  state_ = State::Down;
  const auto delay = backoff_.Next();
  reconnectAt_ = now + delay;
  if (why != lastFailure_ || now - lastFailureLogged_ >= std::chrono::minutes(1)) {
    log_.Log(say_({"{why}; следующая попытка через {seconds} с", "{why}; trying again in {seconds} s"},
                  {{"why", why}, {"seconds", Seconds(delay)}}));
    lastFailure_ = why;
    lastFailureLogged_ = now;
  }
}

void BrokerLink::Answered(Clock::time_point now, int reason) {
  if (state_ != State::Connecting) return;
  if (reason == 0) {
    state_ = State::Up;
    backoff_.Reset();
    everUp_ = true;
    lastFailure_.clear();
    log_.Log(say_({"подключение к {broker} установлено ({version})", "connected to {broker} ({version})"},
                  {{"broker", Broker()}, {"version", protocol_ == Protocol::Mqtt5 ? "MQTT 5" : "MQTT 3.1.1"}}));
    if (listener_) listener_->LinkUp();
    return;
  }
  if (protocol_ == Protocol::Mqtt5 && ProtocolRefused(reason)) {
    // A broker that speaks only MQTT 3.1.1 answers a v5 greeting so; the
    // next attempt, at once, speaks its language.
    log_.Log(say_({"брокер {broker} не поддерживает MQTT 5; подключение по MQTT 3.1.1",
                   "the broker at {broker} does not speak MQTT 5; connecting with MQTT 3.1.1"},
                  {{"broker", Broker()}}));
    client_.Disconnect();
    state_ = State::Down;
    protocol_ = Protocol::Mqtt311;
    reconnectAt_ = now;
    return;
  }
  if (CredentialsRefused(reason)) {
    const std::string who = settings_.username.empty()
                                ? say_({"без имени пользователя", "without a user name"})
                                : say_({"как пользователь «{user}»", "as user \"{user}\""}, {{"user", settings_.username}});
    const std::string text =
        say_({"брокер {broker} не принял подключение {who}: {reason}. Проверьте username и password в {path}",
              "the broker at {broker} refused the connection {who}: {reason}. Check username and password in {path}"},
             {{"broker", Broker()}, {"who", who}, {"reason", ReasonText(reason, say_)},
              {"path", folder_ + kConfigFileName}});
    if (attempts_ == Attempts::One || !everUp_) {
      // Before the first good connection this is the user's settings, and
      // trying again would not help; later it is the broker's passing state.
      log_.Log(text);
      End(GiveUp::Refused, text);
      return;
    }
    Failed(now, text);
    return;
  }
  Failed(now, say_({"брокер {broker} не принял подключение: {reason}", "the broker at {broker} refused the connection: {reason}"},
                   {{"broker", Broker()}, {"reason", ReasonText(reason, say_)}}));
}

void BrokerLink::Lost(Clock::time_point now, const std::string& why) {
  if (state_ == State::Connecting)
    Failed(now, say_({"нет связи с брокером {broker}: {why}", "cannot reach the broker at {broker}: {why}"},
                     {{"broker", Broker()}, {"why", why}}));
  else if (state_ == State::Up)
    Failed(now, say_({"связь с брокером {broker} потеряна: {why}", "lost the broker at {broker}: {why}"},
                     {{"broker", Broker()}, {"why", why}}));
}

void BrokerLink::Tick(Clock::time_point now) {
  if (state_ == State::Connecting && now - attemptStarted_ >= kAnswerTimeout)
    Failed(now, say_({"брокер {broker} не ответил за {seconds} с", "the broker at {broker} did not answer in {seconds} s"},
                     {{"broker", Broker()}, {"seconds", std::to_string(kAnswerTimeout.count())}}));
  if (state_ == State::Down && now >= reconnectAt_) StartAttempt(now);
}

Clock::time_point BrokerLink::NextDue() const {
  if (state_ == State::Down) return reconnectAt_;
  if (state_ == State::Connecting) return attemptStarted_ + kAnswerTimeout;
  return Clock::time_point::max();
}

}  // namespace mqtt_bridge
