#pragma once
// The connection to the broker on libmosquitto, for the bridge's one loop.
//
// Nothing here blocks the loop: libmosquitto's connect looks the name up
// and opens the TCP connection synchronously (minutes against a host that
// drops packets), so each attempt runs it on a thread of its own, with a
// mosquitto object of its own; the loop takes the object over once the
// thread is done (WakeFd turns readable), and only then touches it.
//
// An attempt given up while its thread still runs is left to that thread,
// which destroys the object when the call returns, and never reports
// anything. The thread is interrupted (a signal whose handler does nothing,
// so that a blocked connect or TLS read returns at once); a name lookup,
// which the C library carries on through signals, ends by its own timeout.
// The next attempt does not wait for it: it starts at once on a fresh
// object, as long as fewer than kMaxAbandoned given-up threads are still
// running; past that it waits for one of them to return.
//
// The events of libmosquitto's callbacks are kept and handed to the
// MqttEvents after libmosquitto's call has returned, so that the logic may
// end the connection from any of them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modemswitch-mqtt/mqtt_client.h"

struct mosquitto;
struct mosquitto_message;
typedef struct mqtt5__property mosquitto_property;

namespace mqtt_bridge {

struct ClientOptions {
  std::string host;
  int port = 1883;
  std::string clientId;
  std::string username;  // empty: none
  std::optional<std::string> password;
  bool tls = false;
  std::string caFile;  // empty: the system's certificate authorities
  std::string certFile;
  std::string keyFile;
  std::string willTopic;  // "offline", retained, when the bridge dies
  int keepAliveSeconds = 60;
  bool russian = false;  // the causes in the log's language
};

// libmosquitto's words for rc, or the system's for MOSQ_ERR_ERRNO (err),
// without a closing full stop, to sit inside a log line: in Russian the
// project's own words for the common ones (platform::CauseWords for err),
// otherwise libmosquitto's and the system's English as they give them.
std::string MosquittoWords(int rc, int err, bool russian);

class MosquittoClient : public MqttClient {
 public:
  // Given-up attempts whose threads may still run beside the current one.
  static constexpr std::size_t kMaxAbandoned = 2;

  // Call once, from the thread that runs the loop, before any client:
  // libmosquitto's set-up, and the interrupting signal's handler (blocked
  // in that thread; only the attempts' threads take it).
  static void InitLibrary();

  // The events go to the receiver attached afterwards: the receiver (the
  // bridge's logic) holds this client, so it is built after it.
  explicit MosquittoClient(ClientOptions options);
  void Attach(MqttEvents& events) { events_ = &events; }
  ~MosquittoClient() override;
  MosquittoClient(const MosquittoClient&) = delete;
  MosquittoClient& operator=(const MosquittoClient&) = delete;

  // The options as libmosquitto takes them (TLS files readable, user name
  // valid): "" when good, else why not, for the user.
  std::string Validate();

  void Connect(Protocol protocol) override;
  void Disconnect() override;
  int Subscribe(const std::string& topic) override;
  int Publish(const std::string& topic, const std::string& payload, bool retain) override;

  // For the loop's poll: readable when an attempt's thread has finished.
  int WakeFd() const { return wakeFd_; }
  void HandleWake();
  // The connection's socket (-1: none) and whether it has data to send.
  int Socket() const;
  bool WantsWrite() const;
  // After poll: the socket's readiness; also keeps the connection alive.
  void HandleSocket(bool readable, bool writable);
  // A thread is still opening a connection (then the process must not run
  // its static destructors under it: it ends with _exit).
  bool ThreadRunning() const;

 private:
  struct Wake;
  struct Attempt;
  struct Event;

  mosquitto* Make(Protocol protocol, std::string& error);
  void StartThread(Protocol protocol);
  void Abandon(std::shared_ptr<Attempt> attempt);
  void Reap();
  void Fail(const std::string& why);
  void Deliver();
  void Drop();

  static void OnConnect(mosquitto*, void* self, int rc, int flags, const mosquitto_property* props);
  static void OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property* props);
  static void OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted,
                          const mosquitto_property* props);
  static void OnPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property* props);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property* props);

  ClientOptions options_;
  MqttEvents* events_ = nullptr;
  int wakeFd_ = -1;
  std::shared_ptr<Wake> wake_;  // owns wakeFd_, shared with the threads
  std::shared_ptr<Attempt> attempt_;                // the thread opening a connection
  std::vector<std::shared_ptr<Attempt>> abandoned_;  // given up, still in their threads
  std::optional<Protocol> deferred_;                 // an attempt waiting for one of them
  mosquitto* mosq_ = nullptr;          // the connection, once the loop has it
  bool answered_ = false;              // the broker has accepted it
  std::vector<Event> queue_;
};

}  // namespace mqtt_bridge
