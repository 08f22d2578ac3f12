#include "modemswitch-mqtt/bridge_core.h"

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
std::string ReasonText(int reason, bool russian) {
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
    if (reason == k.v311 || reason == k.v5) return platform::Say(russian, k.words) + " (" + code + ")";
  return platform::Say(russian, {"код {code}", "reason {code}"}, {{"code", code}});
}

std::string Seconds(std::chrono::milliseconds span) {
  const long ms = static_cast<long>(span.count());
  return ms % 1000 == 0 ? std::to_string(ms / 1000) : std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
}

}  // namespace

BridgeCore::BridgeCore(CoreSetup setup, MqttClient& client, RequestRunner& runner, StateSource& state, LogSink& log)
    : setup_(std::move(setup)), client_(client), runner_(runner), state_(state), log_(log) {
  const Settings& s = setup_.settings;
  topics_ = MakeTopics(s.topicPrefix, s.discoveryPrefix, s.haStatusTopic, setup_.identity.uniqueId,
                       setup_.identity.legacyId);
  announcement_.uniqueId = setup_.identity.uniqueId;
  announcement_.entity = setup_.identity.entity;
  announcement_.deviceName =
      !s.deviceName.empty() ? s.deviceName : Say({"Модем-выключатель", "Modem Switch"});
  announcement_.problemName = Say({"Ошибка порта", "Port error"});
  announcement_.deviceClass = s.deviceClass;
  announcement_.version = setup_.version;
  announcement_.supportUrl = setup_.supportUrl;
}

std::string BridgeCore::Say(const Text& text, platform::Fill fill) const {
  return platform::Say(setup_.russian, text, fill);
}

std::string BridgeCore::Broker() const {
  return setup_.settings.host + ":" + std::to_string(setup_.settings.Port());
}

void BridgeCore::Finish(int code) {
  finished_ = true;
  exitCode_ = code;
}

void BridgeCore::Start(Clock::time_point now) {
  now_ = now;
  if (setup_.mode == CoreSetup::Mode::Run) RefreshState();
  else oneShotDeadline_ = now + kOneShotTimeout;
  StartAttempt();
}

// ---- the connection -------------------------------------------------------------

void BridgeCore::StartAttempt() {
  link_ = Link::Connecting;
  attemptStarted_ = now_;
  pendingSubscriptions_.clear();
  subscriptionsDone_ = false;
  subscriptionRefused_ = false;
  announceAt_.reset();
  client_.Connect(protocol_);
}

void BridgeCore::AttemptFailed(const std::string& why) {
  client_.Disconnect();
  link_ = Link::Down;
  if (setup_.mode != CoreSetup::Mode::Run) {
    Report(Say({"нет подключения: {why}", "not connected: {why}"}, {{"why", why}}));
    Finish(kExitUnreachable);
    return;
  }
  const auto delay = backoff_.Next();
  reconnectAt_ = now_ + delay;
  if (why != lastFailure_ || now_ - lastFailureLogged_ >= std::chrono::minutes(1)) {
    Log(Say({"{why}; следующая попытка через {seconds} с", "{why}; trying again in {seconds} s"},
            {{"why", why}, {"seconds", Seconds(delay)}}));
    lastFailure_ = why;
    lastFailureLogged_ = now_;
  }
}

void BridgeCore::Answered(int reason) {
  if (link_ != Link::Connecting || finished_) return;
  if (reason == 0) {
    OnUp();
    return;
  }
  if (protocol_ == Protocol::Mqtt5 && ProtocolRefused(reason)) {
    // A broker that speaks only MQTT 3.1.1 answers a v5 greeting so; the
    // next attempt, at once, speaks its language.
    Log(Say({"брокер {broker} не поддерживает MQTT 5; подключение по MQTT 3.1.1",
             "the broker at {broker} does not speak MQTT 5; connecting with MQTT 3.1.1"},
            {{"broker", Broker()}}));
    client_.Disconnect();
    link_ = Link::Down;
    protocol_ = Protocol::Mqtt311;
    reconnectAt_ = now_;
    return;
  }
  if (CredentialsRefused(reason)) {
    const Settings& s = setup_.settings;
    const std::string who = s.username.empty() ? Say({"без имени пользователя", "without a user name"})
                                               : Say({"как пользователь «{user}»", "as user \"{user}\""},
                                                     {{"user", s.username}});
    const std::string text = Say({"брокер {broker} не принял подключение {who}: {reason}. Проверьте username и "
                                  "password в {path}",
                                  "the broker at {broker} refused the connection {who}: {reason}. Check username "
                                  "and password in {path}"},
                                 {{"broker", Broker()}, {"who", who}, {"reason", ReasonText(reason, setup_.russian)},
                                  {"path", setup_.folder + kConfigFileName}});
    if (setup_.mode != CoreSetup::Mode::Run || !everUp_) {
      // Before the first good connection this is the user's settings, and
      // trying again would not help; later it is the broker's passing state.
      Log(text);
      if (setup_.mode != CoreSetup::Mode::Run) Report(Say({"подключение отклонено: {text}", "refused: {text}"}, {{"text", text}}));
      client_.Disconnect();
      link_ = Link::Down;
      Finish(kExitRefused);
      return;
    }
    AttemptFailed(text);
    return;
  }
  AttemptFailed(Say({"брокер {broker} не принял подключение: {reason}", "the broker at {broker} refused the connection: {reason}"},
                    {{"broker", Broker()}, {"reason", ReasonText(reason, setup_.russian)}}));
}

void BridgeCore::Lost(const std::string& why) {
  if (link_ == Link::Down || finished_) return;
  if (stopping_) {
    Finish(exitCode_);
    return;
  }
  if (link_ == Link::Connecting)
    AttemptFailed(Say({"нет связи с брокером {broker}: {why}", "cannot reach the broker at {broker}: {why}"},
                      {{"broker", Broker()}, {"why", why}}));
  else
    AttemptFailed(Say({"связь с брокером {broker} потеряна: {why}", "lost the broker at {broker}: {why}"},
                      {{"broker", Broker()}, {"why", why}}));
}

void BridgeCore::OnUp() {
  link_ = Link::Up;
  backoff_.Reset();
  everUp_ = true;
  lastFailure_.clear();
  const char* version = protocol_ == Protocol::Mqtt5 ? "MQTT 5" : "MQTT 3.1.1";
  Log(Say({"подключение к {broker} установлено ({version})", "connected to {broker} ({version})"},
          {{"broker", Broker()}, {"version", version}}));
  if (setup_.mode == CoreSetup::Mode::Check) {
    OneShotDone();
    return;
  }
  if (setup_.mode == CoreSetup::Mode::Remove) {
    // Empty retained messages: Home Assistant forgets the entities, the
    // broker forgets the rest.
    pendingDeliveries_ = 0;
    for (const std::string* topic : {&topics_.switchConfig, &topics_.problemConfig, &topics_.legacyConfig,
                                     &topics_.state, &topics_.attributes, &topics_.problem,
                                     &topics_.problemAttributes, &topics_.availability}) {
      if (topic->empty() || (setup_.identity.uniqueId.empty() &&
                             (topic == &topics_.switchConfig || topic == &topics_.problemConfig)))
        continue;
      if (client_.Publish(*topic, "", true) >= 0) ++pendingDeliveries_;
      Report(Say({"очищена тема {topic}", "cleared: {topic}"}, {{"topic", *topic}}));
    }
    if (pendingDeliveries_ == 0) OneShotDone();
    return;
  }
  // Until the entity is decided, the record of an earlier version tells
  // whether this is an upgrade. It is asked for first: a broker sends a
  // topic's retained message after that subscription's acknowledgement and
  // before it handles the next request, so by the last acknowledgement the
  // record, if any, is here.
  std::vector<std::string> wanted;
  if (setup_.identity.entity.empty() && !topics_.legacyConfig.empty()) wanted.push_back(topics_.legacyConfig);
  wanted.push_back(topics_.command);
  wanted.push_back(topics_.haStatus);
  for (const std::string& topic : wanted) {
    const int id = client_.Subscribe(topic);
    if (id < 0) {
      AttemptFailed(Say({"подписка на {topic} не отправлена", "cannot ask for {topic}"}, {{"topic", topic}}));
      return;
    }
    pendingSubscriptions_.emplace_back(id, topic);
  }
  RefreshState();
}

void BridgeCore::Subscribed(int messageId, bool granted) {
  if (link_ != Link::Up) return;
  auto it = std::find_if(pendingSubscriptions_.begin(), pendingSubscriptions_.end(),
                         [&](const auto& p) { return p.first == messageId; });
  if (it == pendingSubscriptions_.end()) return;
  if (!granted) {
    subscriptionRefused_ = true;
    Log(Say({"брокер отказал в подписке на {topic} (проверьте права пользователя на брокере); выключатель "
             "отмечен как недоступный",
             "the broker refused the subscription to {topic} (check the user's rights on the broker); the "
             "switch is marked unavailable"},
            {{"topic", it->second}}));
  }
  pendingSubscriptions_.erase(it);
  if (pendingSubscriptions_.empty()) {
    subscriptionsDone_ = true;
    DecideEntity();
    PublishAll();
  }
}

void BridgeCore::DecideEntity() {
  Identity& id = setup_.identity;
  if (!id.entity.empty()) return;
  id.entity = legacySeen_ ? id.legacyId : id.uniqueId;
  announcement_.entity = id.entity;
  const platform::Status saved = setup_.saveIdentity ? setup_.saveIdentity(id) : platform::Status::Ok();
  if (!saved.ok()) {
    Log(Say({"файл {file} не записан: {cause}", "cannot write {file}: {cause}"},
            {{"file", setup_.folder + kIdentityFileName}, {"cause", CauseText(saved, setup_.russian)}}));
    return;  // the earlier version's record stays: the next start decides the same way
  }
  if (legacySeen_) {
    // The earlier version's record goes, so that its entity id is free for
    // this one: the user's automations keep working.
    Publish(topics_.legacyConfig, "", true);
    announceAt_ = now_ + kHandOver;
    Log(Say({"запись прежней версии в теме {topic} удалена; выключатель сохраняет идентификатор switch.{entity}",
             "replaced the earlier version's record at {topic}; the switch keeps switch.{entity}"},
            {{"topic", topics_.legacyConfig}, {"entity", id.entity}}));
  }
}

void BridgeCore::Delivered(int messageId) {
  if (stopping_ && messageId == goodbyeId_) {
    client_.Disconnect();
    link_ = Link::Down;
    Finish(exitCode_);
    return;
  }
  if (setup_.mode == CoreSetup::Mode::Remove && pendingDeliveries_ > 0 && --pendingDeliveries_ == 0) OneShotDone();
}

void BridgeCore::OneShotDone() {
  const Settings& s = setup_.settings;
  if (setup_.mode == CoreSetup::Mode::Check) {
    Report(Say({"соединение с {broker} установлено{who}", "connected to {broker}{who}"},
               {{"broker", Broker()},
                {"who", s.username.empty() ? std::string() : Say({" (пользователь {user})", " as {user}"}, {{"user", s.username}})}}));
    Report(Say({"папка: {folder}", "folder: {folder}"}, {{"folder", setup_.folder}}));
    const StateRead read = state_.Read();
    if (!read.status.ok()) {
      Report(Say({"modemswitch: файл состояния нельзя прочитать: {cause}", "modemswitch: cannot read the lamp state: {cause}"},
                 {{"cause", CauseText(read.status, setup_.russian)}}));
    } else {
      Report("modemswitch: " + CheckStateLine(read.state, setup_.russian));
      if (!read.state.error.empty())
        Report(Say({"ошибка: {text}", "error: {text}"}, {{"text", read.state.error}}));
    }
    Report(Say({"тема состояния: {t}", "state topic: {t}"}, {{"t", topics_.state}}));
    Report(Say({"тема команд: {t}", "command topic: {t}"}, {{"t", topics_.command}}));
    Report(Say({"тема доступности: {t}", "availability topic: {t}"}, {{"t", topics_.availability}}));
    Report(setup_.identity.uniqueId.empty()
               ? Say({"тема обнаружения: появится при первом запуске моста", "discovery topic: made at the bridge's first start"})
               : Say({"тема обнаружения: {t}", "discovery topic: {t}"}, {{"t", topics_.switchConfig}}));
  } else {
    Report(Say({"выключатель удалён с брокера {broker}", "the switch is removed from the broker at {broker}"},
               {{"broker", Broker()}}));
  }
  client_.Disconnect();
  link_ = Link::Down;
  Finish(kExitOk);
}

// ---- what is published ------------------------------------------------------------

void BridgeCore::Publish(const std::string& topic, const std::string& payload, bool retain) {
  if (client_.Publish(topic, payload, retain) < 0)
    Log(Say({"не удалось опубликовать {topic}", "cannot publish on {topic}"}, {{"topic", topic}}));
}

std::string BridgeCore::Availability() const {
  const bool up = folderPresent_ && readOk_ && lamp_.running && !subscriptionRefused_;
  return up ? "online" : "offline";
}

bool BridgeCore::Announcing() const {
  return link_ == Link::Up && subscriptionsDone_ && !announceAt_;
}

void BridgeCore::PublishAll() {
  if (!Announcing()) return;
  Publish(topics_.switchConfig, SwitchConfig(topics_, announcement_), true);
  Publish(topics_.problemConfig, ProblemConfig(topics_, announcement_), true);
  publishedState_.clear();
  publishedAttributes_.clear();
  publishedProblem_.clear();
  publishedProblemAttributes_.clear();
  publishedAvailability_.clear();
  PublishChanges();
}

void BridgeCore::PublishChanges() {
  if (!Announcing()) return;
  auto changed = [&](std::string& published, const std::string& topic, const std::string& payload) {
    if (payload == published) return;
    Publish(topic, payload, true);
    published = payload;
  };
  // The state first: Home Assistant shows the entity with it as it becomes
  // available. While nothing could be read, what was last seen stays.
  if (haveRead_) {
    changed(publishedState_, topics_.state, lamp_.on ? "ON" : "OFF");
    changed(publishedAttributes_, topics_.attributes, LampAttributes(lamp_));
    changed(publishedProblem_, topics_.problem, lamp_.error.empty() ? "OFF" : "ON");
    changed(publishedProblemAttributes_, topics_.problemAttributes, ProblemAttributes(lamp_));
  }
  changed(publishedAvailability_, topics_.availability, Availability());
}

// ---- the state file ---------------------------------------------------------------

bool BridgeCore::RefreshState() {
  const StateRead read = state_.Read();
  if (!read.status.ok()) {
    // Reported once per cause.
    if (read.status.ToString() != lastReadError_)
      Log(Say({"файл состояния нельзя прочитать: {cause}", "cannot read the lamp state: {cause}"},
              {{"cause", CauseText(read.status, setup_.russian)}}));
    lastReadError_ = read.status.ToString();
    readOk_ = false;
    PublishChanges();
    return false;
  }
  lastReadError_.clear();
  if (haveRead_ && present_ && !read.present)
    Log(Say({"файл {file} исчез из папки {folder}", "{file} is gone from {folder}"},
            {{"file", platform::kLampStateFileName}, {"folder", setup_.folder}}));
  if (!haveRead_ || !readOk_ || read.state.running != lamp_.running)
    Log(read.state.running ? Say({"modemswitch запущен", "modemswitch is running"})
                           : Say({"modemswitch не запущен", "modemswitch is not running"}));
  if (read.state.error != lamp_.error && !read.state.error.empty())
    Log(Say({"modemswitch сообщает об ошибке: {text}", "modemswitch shows an error: {text}"}, {{"text", read.state.error}}));
  readOk_ = true;
  haveRead_ = true;
  present_ = read.present;
  lamp_ = read.state;
  PublishChanges();
  return true;
}

void BridgeCore::StateChanged(Clock::time_point now) {
  now_ = now;
  RefreshState();
  // The kernel reports a closed file before it lets the closer's hold go:
  // the reads that follow see the end of it.
  settleFirst_ = now + std::chrono::milliseconds(100);
  settleSecond_ = now + std::chrono::seconds(1);
}

void BridgeCore::FolderGone(Clock::time_point now) {
  now_ = now;
  if (!folderPresent_) return;
  folderPresent_ = false;
  Log(Say({"папка {folder} исчезла; до её возвращения выключатель отмечен как недоступный",
           "the folder {folder} is gone; the switch is marked unavailable until it is back"},
          {{"folder", setup_.folder}}));
  PublishChanges();
}

void BridgeCore::FolderBack(Clock::time_point now) {
  now_ = now;
  if (folderPresent_) return;
  folderPresent_ = true;
  Log(Say({"папка {folder} снова на месте", "the folder {folder} is back"}, {{"folder", setup_.folder}}));
  StateChanged(now);
}

// ---- commands -----------------------------------------------------------------------

void BridgeCore::Received(const std::string& topic, const std::string& payload, bool retained) {
  if (finished_) return;
  if (topic == topics_.command) {
    Command(payload, retained);
  } else if (topic == topics_.haStatus) {
    // Home Assistant came (back) up: it wants the discovery records again.
    if (payload == "online") PublishAll();
  } else if (!topics_.legacyConfig.empty() && topic == topics_.legacyConfig) {
    if (!payload.empty()) legacySeen_ = true;
  }
}

void BridgeCore::Command(const std::string& payload, bool retained) {
  if (retained) {
    // A retained command would switch again at every connection.
    Log(Say({"команда «{payload}» в теме {topic} сохранена на брокере с флагом retain и не выполняется; удалите её: "
             "mosquitto_pub -r -n -t {topic}",
             "ignored a retained command \"{payload}\" on {topic} (clear it: mosquitto_pub -r -n -t {topic})"},
            {{"payload", Printable(payload)}, {"topic", topics_.command}}));
    return;
  }
  const ParsedCommand parsed = ParseCommand(payload);
  if (!parsed.command) {
    if (parsed.tooLong)
      Log(Say({"пропущена команда длиннее {max} байт", "ignored: a payload longer than {max} bytes"},
              {{"max", std::to_string(kMaxPayloadBytes)}}));
    else
      Log(Say({"неизвестная команда «{payload}» пропущена (допустимы ON, OFF и TOGGLE)",
               "ignored: unknown payload \"{payload}\" (ON, OFF or TOGGLE)"},
              {{"payload", parsed.payload}}));
    return;
  }
  if (request_) {
    if (waiting_)
      Log(Say({"команда {old} заменена более новой командой {new}", "command {old} replaced by the newer {new}"},
              {{"old", CommandPayload(*waiting_)}, {"new", CommandPayload(*parsed.command)}}));
    else
      Log(Say({"команда {new} ждёт завершения команды {old}", "command {new} waits for {old} to end"},
              {{"new", CommandPayload(*parsed.command)}, {"old", CommandPayload(request_->command)}}));
  }
  waiting_ = parsed.command;
  RunNext();
}

void BridgeCore::RunNext() {
  if (request_ || !waiting_ || stopping_) return;
  const mqtt_bridge::Command command = *waiting_;
  waiting_.reset();
  if (!RefreshState()) {
    // Not knowing whether modemswitch runs, a request could fire later.
    Log(Say({"команда {command} не выполнена: файл состояния нельзя прочитать",
             "command {command} ignored: the lamp state cannot be read"},
            {{"command", CommandPayload(command)}}));
    return;
  }
  if (!lamp_.running || !folderPresent_) {
    Log(Say({"modemswitch не запущен: команда {command} не выполнена, запрос не записан",
             "modemswitch is not running: command {command} ignored, no request written"},
            {{"command", CommandPayload(command)}}));
    return;
  }
  std::string error;
  const int id = runner_.Start(command, error);
  if (id < 0) {
    Log(Say({"команда {command} не выполнена: {error}", "command {command} not run: {error}"},
            {{"command", CommandPayload(command)}, {"error", error}}));
    return;
  }
  request_ = Run{id, command, now_ + kRequestDeadline};
  Log(Say({"команда {command}: запущен modemswitch-request (pid {pid})", "command {command}: started modemswitch-request (pid {pid})"},
          {{"command", CommandPayload(command)}, {"pid", std::to_string(id)}}));
}

void BridgeCore::RequestEnded(Clock::time_point now, int id, RequestEnd end) {
  now_ = now;
  if (!request_ || request_->id != id) return;
  const std::string pid = std::to_string(id);
  if (!end.exited && !request_->killed)
    Log(Say({"modemswitch-request (pid {pid}) завершён сигналом {signal}", "modemswitch-request (pid {pid}) killed by signal {signal}"},
            {{"pid", pid}, {"signal", std::to_string(end.code)}}));
  else if (end.exited && end.code != 0)
    Log(Say({"modemswitch-request (pid {pid}) завершился с кодом {code}", "modemswitch-request (pid {pid}) ended with exit code {code}"},
            {{"pid", pid}, {"code", std::to_string(end.code)}}));
  else if (end.exited)
    Log(Say({"команда {command} выполнена", "command {command} done"}, {{"command", CommandPayload(request_->command)}}));
  request_.reset();
  RefreshState();
  RunNext();
}

// ---- time and the end ----------------------------------------------------------------

void BridgeCore::Tick(Clock::time_point now) {
  now_ = now;
  if (finished_) return;
  if (stopping_) {
    if (now >= goodbyeDeadline_) {
      client_.Disconnect();
      link_ = Link::Down;
      Finish(exitCode_);
    }
    return;
  }
  if (setup_.mode != CoreSetup::Mode::Run && now >= oneShotDeadline_) {
    Report(Say({"нет подключения: брокер {broker} не ответил за {seconds} с",
                "not connected: the broker at {broker} did not answer in {seconds} s"},
               {{"broker", Broker()}, {"seconds", std::to_string(kOneShotTimeout.count())}}));
    client_.Disconnect();
    link_ = Link::Down;
    Finish(kExitUnreachable);
    return;
  }
  if (link_ == Link::Connecting && now - attemptStarted_ >= kAnswerTimeout) {
    AttemptFailed(Say({"брокер {broker} не ответил за {seconds} с", "the broker at {broker} did not answer in {seconds} s"},
                      {{"broker", Broker()}, {"seconds", std::to_string(kAnswerTimeout.count())}}));
    if (finished_) return;
  }
  if (link_ == Link::Down && now >= reconnectAt_) StartAttempt();
  if (announceAt_ && now >= *announceAt_) {
    announceAt_.reset();
    PublishAll();
  }
  if (settleFirst_ && now >= *settleFirst_) {
    settleFirst_.reset();
    RefreshState();
  }
  if (settleSecond_ && now >= *settleSecond_) {
    settleSecond_.reset();
    RefreshState();
  }
  if (request_ && !request_->killed && now >= request_->deadline) {
    request_->killed = true;
    runner_.Kill(request_->id);
    Log(Say({"modemswitch-request (pid {pid}) не завершился за {seconds} с и принудительно завершён",
             "modemswitch-request (pid {pid}) did not end in {seconds} s and was killed"},
            {{"pid", std::to_string(request_->id)}, {"seconds", std::to_string(kRequestDeadline.count())}}));
  }
}

Clock::time_point BridgeCore::NextDue() const {
  Clock::time_point due = Clock::time_point::max();
  if (finished_) return due;
  if (stopping_) return goodbyeDeadline_;
  if (setup_.mode != CoreSetup::Mode::Run) due = std::min(due, oneShotDeadline_);
  if (link_ == Link::Down) due = std::min(due, reconnectAt_);
  if (link_ == Link::Connecting) due = std::min(due, attemptStarted_ + kAnswerTimeout);
  if (announceAt_) due = std::min(due, *announceAt_);
  if (settleFirst_) due = std::min(due, *settleFirst_);
  if (settleSecond_) due = std::min(due, *settleSecond_);
  if (request_ && !request_->killed) due = std::min(due, request_->deadline);
  return due;
}

void BridgeCore::Stop(Clock::time_point now) {
  now_ = now;
  if (finished_ || stopping_) return;
  stopping_ = true;
  waiting_.reset();
  if (request_ && !request_->killed) {
    request_->killed = true;
    runner_.Kill(request_->id);
  }
  if (link_ == Link::Up && setup_.mode == CoreSetup::Mode::Run) {
    // A polite disconnection keeps the will to the broker: "offline" is
    // said here, and the broker's receipt is waited for a moment.
    goodbyeId_ = client_.Publish(topics_.availability, "offline", true);
    goodbyeDeadline_ = now + kGoodbyeTimeout;
    if (goodbyeId_ >= 0) return;
  }
  client_.Disconnect();
  link_ = Link::Down;
  Finish(exitCode_);
}

}  // namespace mqtt_bridge
