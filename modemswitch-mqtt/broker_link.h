#pragma once
// The bridge's one connection to the broker: the attempts, the delays
// between them, the protocol's fallback and what a refusal means.
//
//   - A new attempt 1 s, 2 s, then every 4 s after a failure (Backoff); an
//     attempt the broker has not answered in 10 s is given up, once.
//   - MQTT 5 first; MQTT 3.1.1, at once, when the broker says it speaks only
//     that.
//   - Credentials refused end the bridge before the first good connection
//     (the user's settings: trying again would not help); later they are the
//     broker's passing state and tried again.
//   - With Attempts::One (--check, --remove) any failure is the end.
//
// It never waits and never reads a clock: each call carries the time.

#include <chrono>
#include <string>

#include "modemswitch-mqtt/bridge_config.h"
#include "modemswitch-mqtt/bridge_logic.h"
#include "modemswitch-mqtt/mqtt_client.h"

namespace mqtt_bridge {

using Clock = std::chrono::steady_clock;

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Log(const std::string& line) = 0;     // the service's log (standard error)
  virtual void Report(const std::string& line) = 0;  // --check's and --remove's answer (standard output)
};

class BrokerLink {
 public:
  // An attempt the broker has not answered in this time is given up.
  static constexpr std::chrono::seconds kAnswerTimeout{10};

  enum class Attempts { UntilStopped, One };
  enum class GiveUp { Unreachable, Refused };

  // What the link tells its user.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void LinkUp() = 0;
    // No attempt follows: the broker could not be reached (Attempts::One
    // only) or refused the credentials; text says why, for the user.
    virtual void LinkGaveUp(GiveUp why, const std::string& text) = 0;
  };

  BrokerLink(const Settings& settings, const std::string& folder, Attempts attempts, Voice voice, MqttClient& client,
             LogSink& log);
  void SetListener(Listener* listener) { listener_ = listener; }

  void Start(Clock::time_point now);
  // The client's events.
  void Answered(Clock::time_point now, int reason);
  void Lost(Clock::time_point now, const std::string& why);
  // The connection cannot be used (a request could not be queued): as a
  // loss, with why for the log.
  void Drop(Clock::time_point now, const std::string& why) { Failed(now, why); }
  // Ends the connection (politely when up); no attempt follows.
  void Close();

  void Tick(Clock::time_point now);
  Clock::time_point NextDue() const;

  bool Up() const { return state_ == State::Up; }
  bool Down() const { return state_ == State::Down; }
  Protocol protocol() const { return protocol_; }
  // host:port, for messages.
  std::string Broker() const;

 private:
  enum class State { Down, Connecting, Up, Closed };

  void StartAttempt(Clock::time_point now);
  void Failed(Clock::time_point now, const std::string& why);
  void End(GiveUp why, const std::string& text);

  const Settings& settings_;
  std::string folder_;
  Attempts attempts_;
  Voice say_;
  MqttClient& client_;
  LogSink& log_;
  Listener* listener_ = nullptr;

  State state_ = State::Down;
  Protocol protocol_ = Protocol::Mqtt5;
  Clock::time_point attemptStarted_{};
  Clock::time_point reconnectAt_{};
  Backoff backoff_;
  bool everUp_ = false;
  // The last failure that was logged, and when: the same failure every 4 s
  // is logged once a minute.
  std::string lastFailure_;
  Clock::time_point lastFailureLogged_{};
};

}  // namespace mqtt_bridge
