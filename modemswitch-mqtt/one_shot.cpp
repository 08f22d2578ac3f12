#include "modemswitch-mqtt/one_shot.h"

#include <algorithm>

namespace mqtt_bridge {

void OneShot::Start(Clock::time_point now) {
  now_ = now;
  deadline_ = now + kOneShotTimeout;
  p_.link.Start(now);
}

void OneShot::Tick(Clock::time_point now) {
  now_ = now;
  if (now >= deadline_) {
    Report(p_.say({"нет подключения: брокер {broker} не ответил за {seconds} с",
                   "not connected: the broker at {broker} did not answer in {seconds} s"},
                  {{"broker", p_.link.Broker()}, {"seconds", std::to_string(kOneShotTimeout.count())}}));
    p_.link.Close();
    p_.outcome.Finish(kExitUnreachable);
    return;
  }
  p_.link.Tick(now);
}

Clock::time_point OneShot::NextDue() const { return std::min(deadline_, p_.link.NextDue()); }

void OneShot::Stop(Clock::time_point now) {
  now_ = now;
  p_.link.Close();
  p_.outcome.Finish(p_.outcome.exitCode);
}

void OneShot::LinkGaveUp(BrokerLink::GiveUp why, const std::string& text) {
  if (why == BrokerLink::GiveUp::Refused) {
    Report(p_.say({"подключение отклонено: {text}", "refused: {text}"}, {{"text", text}}));
    p_.outcome.Finish(kExitRefused);
  } else {
    Report(p_.say({"нет подключения: {why}", "not connected: {why}"}, {{"why", text}}));
    p_.outcome.Finish(kExitUnreachable);
  }
}

void OneShot::Lost(Clock::time_point now, const std::string& why) {
  now_ = now;
  p_.link.Lost(now, why);
}

void OneShot::Done() {
  p_.link.Close();
  p_.outcome.Finish(kExitOk);
}

void CheckDriver::LinkUp() {
  const Settings& s = p_.setup.settings;
  const Voice& say = p_.say;
  Report(say({"соединение с {broker} установлено{who}", "connected to {broker}{who}"},
             {{"broker", p_.link.Broker()},
              {"who", s.username.empty() ? std::string() : say({" (пользователь {user})", " as {user}"}, {{"user", s.username}})}}));
  Report(say({"папка: {folder}", "folder: {folder}"}, {{"folder", p_.setup.folder}}));
  const StateRead read = p_.state.Read();
  if (!read.status.ok()) {
    Report(say({"modemswitch: файл состояния нельзя прочитать: {cause}", "modemswitch: cannot read the lamp state: {cause}"},
               {{"cause", say.Cause(read.status)}}));
  } else {
    Report("modemswitch: " + CheckStateLine(read.state, say.russian()));
    if (!read.state.error.empty()) Report(say({"ошибка: {text}", "error: {text}"}, {{"text", read.state.error}}));
  }
  // The switch's topics: the entity the user acts on.
  const Entity& primary = kEntities.front();
  Report(say({"тема состояния: {t}", "state topic: {t}"}, {{"t", p_.topics.*primary.state}}));
  Report(say({"тема команд: {t}", "command topic: {t}"}, {{"t", p_.topics.*primary.command}}));
  Report(say({"тема доступности: {t}", "availability topic: {t}"}, {{"t", p_.topics.availability}}));
  Report(p_.setup.identity.uniqueId.empty()
             ? say({"тема обнаружения: появится при первом запуске моста", "discovery topic: made at the bridge's first start"})
             : say({"тема обнаружения: {t}", "discovery topic: {t}"}, {{"t", p_.topics.*primary.config}}));
  Done();
}

void RemoveDriver::LinkUp() {
  // Empty retained messages: Home Assistant forgets the entities, the
  // broker forgets the rest.
  pendingDeliveries_ = 0;
  std::size_t refused = 0;
  for (const std::string& topic : RetainedTopics(p_.topics, !p_.setup.identity.uniqueId.empty())) {
    if (p_.client.Publish(topic, "", true) >= 0) {
      ++pendingDeliveries_;
      Report(p_.say({"очищена тема {topic}", "cleared: {topic}"}, {{"topic", topic}}));
    } else {
      ++refused;
      Report(p_.say({"тема {topic} не очищена: клиент MQTT не принял сообщение",
                     "not cleared: {topic}: the MQTT client did not take the message"},
                    {{"topic", topic}}));
    }
  }
  // A topic left as it was is no removal: the switch would come back in
  // Home Assistant.
  if (refused > 0) {
    Report(p_.say({"выключатель не удалён с брокера {broker}: попробуйте ещё раз",
                   "the switch is not removed from the broker at {broker}: try again"},
                  {{"broker", p_.link.Broker()}}));
    p_.link.Close();
    p_.outcome.Finish(kExitUnreachable);
    return;
  }
  if (pendingDeliveries_ == 0) Removed();
}

void RemoveDriver::Delivered(int) {
  if (pendingDeliveries_ > 0 && --pendingDeliveries_ == 0) Removed();
}

void RemoveDriver::Removed() {
  Report(p_.say({"выключатель удалён с брокера {broker}", "the switch is removed from the broker at {broker}"},
                {{"broker", p_.link.Broker()}}));
  Done();
}

}  // namespace mqtt_bridge
