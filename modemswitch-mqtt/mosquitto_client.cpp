#include "modemswitch-mqtt/mosquitto_client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "modemswitch-mqtt/bridge_logic.h"
#include "platform/common/messages.h"
#include "platform/posix/posix_error.h"

namespace mqtt_bridge {

namespace {

// Where the system's certificate authorities are on Debian and its kin, for
// a client certificate without a cafile (libmosquitto wants a file or a
// folder beside it).
constexpr const char* kSystemCaFolder = "/etc/ssl/certs";

// Sent to the thread of an attempt that was given up: a blocked connect()
// or read() returns EINTR, and libmosquitto's call with it.
constexpr int kInterruptSignal = SIGUSR1;

void Interrupted(int) {}

void SetInterruptBlocked(bool blocked) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, kInterruptSignal);
  pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

// An eventfd shared by the client and its threads: it is closed when the
// last of them lets it go, so that a thread never writes into a descriptor
// that has meanwhile been closed and reused.
struct MosquittoClient::Wake {
  int fd;
  explicit Wake(int f) : fd(f) {}
  ~Wake() {
    if (fd >= 0) ::close(fd);
  }
};

// One attempt to connect: the thread owns mosq until done; then whoever
// holds the attempt (the loop, or the thread when the loop gave it up).
// Seen not done under the mutex, the thread is still alive: it takes the
// mutex before it ends, so it may be signalled then.
struct MosquittoClient::Attempt {
  std::mutex mutex;
  mosquitto* mosq = nullptr;
  bool done = false;
  bool abandoned = false;
  int rc = MOSQ_ERR_SUCCESS;
  int err = 0;
  std::thread thread;
  pthread_t handle{};  // the thread's, kept when it is detached
  std::shared_ptr<Wake> wake;
};

struct MosquittoClient::Event {
  enum class Kind { Answered, Lost, Subscribed, Delivered, Received } kind;
  int number = 0;
  bool flag = false;
  std::string topic;
  std::string payload;
};

void MosquittoClient::InitLibrary() {
  mosquitto_lib_init();
  struct sigaction action {};
  action.sa_handler = Interrupted;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the blocked call returns
  sigaction(kInterruptSignal, &action, nullptr);
  SetInterruptBlocked(true);
}

MosquittoClient::MosquittoClient(ClientOptions options) : options_(std::move(options)) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  wake_ = std::make_shared<Wake>(wakeFd_);
}

MosquittoClient::~MosquittoClient() {
  Drop();
  if (attempt_) Abandon(std::move(attempt_));
}

std::string MosquittoClient::Validate() {
  std::string error;
  mosquitto* mosq = Make(Protocol::Mqtt5, error);
  if (mosq) mosquitto_destroy(mosq);
  return error;
}

mosquitto* MosquittoClient::Make(Protocol protocol, std::string& error) {
  mosquitto* mosq = mosquitto_new(options_.clientId.c_str(), true, this);
  if (!mosq) {
    error = CauseText(platform::PosixError("mosquitto_new", errno), options_.russian);
    return nullptr;
  }
  auto fail = [&](const std::string& what, int rc) {
    error = what + ": " + MosquittoWords(rc, errno, options_.russian);
    mosquitto_destroy(mosq);
    return nullptr;
  };
  mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION,
                       protocol == Protocol::Mqtt5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
  if (!options_.username.empty() || options_.password) {
    const int rc = mosquitto_username_pw_set(mosq, options_.username.empty() ? nullptr : options_.username.c_str(),
                                             options_.password ? options_.password->c_str() : nullptr);
    if (rc != MOSQ_ERR_SUCCESS)
      return fail(platform::Say(options_.russian, {"имя пользователя и пароль", "username/password"}), rc);
  }
  if (options_.tls) {
    if (options_.caFile.empty()) mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    const char* ca = options_.caFile.empty() ? nullptr : options_.caFile.c_str();
    const char* folder = options_.caFile.empty() ? kSystemCaFolder : nullptr;
    const char* cert = options_.certFile.empty() ? nullptr : options_.certFile.c_str();
    const char* key = options_.keyFile.empty() ? nullptr : options_.keyFile.c_str();
    const int rc = mosquitto_tls_set(mosq, ca, folder, cert, key, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      return fail("TLS (cafile " + (options_.caFile.empty() ? std::string("-") : options_.caFile) + ", certfile " +
                      (options_.certFile.empty() ? std::string("-") : options_.certFile) + ", keyfile " +
                      (options_.keyFile.empty() ? std::string("-") : options_.keyFile) + ")",
                  rc);
    }
  }
  const int rc = mosquitto_will_set(mosq, options_.willTopic.c_str(), 7, "offline", 1, true);
  if (rc != MOSQ_ERR_SUCCESS)
    return fail(platform::Say(options_.russian, {"завещание (Last Will) в теме {topic}", "will on {topic}"},
                              {{"topic", options_.willTopic}}),
                rc);
  mosquitto_connect_v5_callback_set(mosq, &MosquittoClient::OnConnect);
  mosquitto_disconnect_v5_callback_set(mosq, &MosquittoClient::OnDisconnect);
  mosquitto_subscribe_v5_callback_set(mosq, &MosquittoClient::OnSubscribe);
  mosquitto_publish_v5_callback_set(mosq, &MosquittoClient::OnPublish);
  mosquitto_message_v5_callback_set(mosq, &MosquittoClient::OnMessage);
  return mosq;
}

void MosquittoClient::Connect(Protocol protocol) {
  Disconnect();
  Reap();
  if (abandoned_.size() >= kMaxAbandoned) {
    deferred_ = protocol;
    return;
  }
  StartThread(protocol);
}

void MosquittoClient::Abandon(std::shared_ptr<Attempt> attempt) {
  std::lock_guard<std::mutex> lock(attempt->mutex);
  if (attempt->done) {
    if (attempt->thread.joinable()) attempt->thread.join();
    if (attempt->mosq) mosquitto_destroy(attempt->mosq);
    attempt->mosq = nullptr;
    return;
  }
  attempt->abandoned = true;
  ::pthread_kill(attempt->handle, kInterruptSignal);
  attempt->thread.detach();
  abandoned_.push_back(std::move(attempt));
}

void MosquittoClient::Reap() {
  std::erase_if(abandoned_, [](const std::shared_ptr<Attempt>& a) {
    std::lock_guard<std::mutex> lock(a->mutex);
    if (!a->done) {
      // The signal may have come before the blocking call (during the name
      // lookup, which goes on through it): once more.
      ::pthread_kill(a->handle, kInterruptSignal);
    }
    return a->done;
  });
}

void MosquittoClient::StartThread(Protocol protocol) {
  std::string error;
  mosquitto* mosq = Make(protocol, error);
  if (!mosq) {
    Fail(error);
    return;
  }
  auto attempt = std::make_shared<Attempt>();
  attempt->mosq = mosq;
  attempt->wake = wake_;
  const ClientOptions o = options_;
  attempt->thread = std::thread([attempt, o, protocol] {
    SetInterruptBlocked(false);
    int rc;
    if (protocol == Protocol::Mqtt5) {
      mosquitto_property* props = nullptr;
      // The broker is asked not to send packets larger than this at all.
      mosquitto_property_add_int32(&props, MQTT_PROP_MAXIMUM_PACKET_SIZE, kMaxPacketBytes);
      rc = mosquitto_connect_bind_v5(attempt->mosq, o.host.c_str(), o.port, o.keepAliveSeconds, nullptr, props);
      mosquitto_property_free_all(&props);
    } else {
      rc = mosquitto_connect_bind(attempt->mosq, o.host.c_str(), o.port, o.keepAliveSeconds, nullptr);
    }
    const int err = errno;
    std::lock_guard<std::mutex> lock(attempt->mutex);
    attempt->rc = rc;
    attempt->err = err;
    attempt->done = true;
    if (attempt->abandoned) {
      mosquitto_destroy(attempt->mosq);
      attempt->mosq = nullptr;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(attempt->wake->fd, &one, sizeof one);
  });
  attempt->handle = attempt->thread.native_handle();
  attempt_ = attempt;
}

void MosquittoClient::HandleWake() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
  Reap();
  if (deferred_ && abandoned_.size() < kMaxAbandoned) {
    const Protocol protocol = *deferred_;
    deferred_.reset();
    StartThread(protocol);
  }
  if (!attempt_) return;
  std::unique_lock<std::mutex> lock(attempt_->mutex);
  if (!attempt_->done) return;
  lock.unlock();
  attempt_->thread.join();
  std::shared_ptr<Attempt> attempt = std::move(attempt_);
  if (attempt->rc != MOSQ_ERR_SUCCESS) {
    mosquitto_destroy(attempt->mosq);
    Fail(MosquittoWords(attempt->rc, attempt->err, options_.russian));
    return;
  }
  // The connection is open and its greeting queued: from now on the loop
  // runs it, and the broker's answer comes through OnConnect.
  mosq_ = attempt->mosq;
  answered_ = false;
}

void MosquittoClient::Fail(const std::string& why) {
  queue_.push_back({Event::Kind::Lost, 0, false, why, {}});
  Deliver();
}

void MosquittoClient::Disconnect() {
  deferred_.reset();
  if (attempt_) Abandon(std::move(attempt_));
  if (mosq_ && answered_) {
    // A polite goodbye: the broker keeps the will to itself.
    mosquitto_disconnect(mosq_);
    for (int i = 0; i < 10 && mosquitto_want_write(mosq_); ++i)
      if (mosquitto_loop_write(mosq_, 1) != MOSQ_ERR_SUCCESS) break;
  }
  Drop();
}

void MosquittoClient::Drop() {
  if (mosq_) mosquitto_destroy(mosq_);
  mosq_ = nullptr;
  answered_ = false;
  queue_.clear();
}

int MosquittoClient::Subscribe(const std::string& topic) {
  if (!mosq_) return -1;
  int mid = -1;
  return mosquitto_subscribe(mosq_, &mid, topic.c_str(), 1) == MOSQ_ERR_SUCCESS ? mid : -1;
}

int MosquittoClient::Publish(const std::string& topic, const std::string& payload, bool retain) {
  if (!mosq_) return -1;
  int mid = -1;
  const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain);
  return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

int MosquittoClient::Socket() const { return mosq_ ? mosquitto_socket(mosq_) : -1; }

bool MosquittoClient::WantsWrite() const { return mosq_ && mosquitto_want_write(mosq_); }

bool MosquittoClient::ThreadRunning() const {
  auto running = [](const std::shared_ptr<Attempt>& a) {
    std::lock_guard<std::mutex> lock(a->mutex);
    return !a->done;
  };
  if (attempt_ && running(attempt_)) return true;
  return std::any_of(abandoned_.begin(), abandoned_.end(), running);
}

void MosquittoClient::HandleSocket(bool readable, bool writable) {
  if (!mosq_) return;
  int rc = MOSQ_ERR_SUCCESS;
  const int before = errno;
  errno = 0;
  if (readable) rc = mosquitto_loop_read(mosq_, 1);
  if (rc == MOSQ_ERR_SUCCESS && writable) rc = mosquitto_loop_write(mosq_, 1);
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq_);
  const int err = errno;
  errno = before;
  if (rc != MOSQ_ERR_SUCCESS) {
    // One report, whatever libmosquitto's own callback said about it.
    std::erase_if(queue_, [](const Event& e) { return e.kind == Event::Kind::Lost; });
    queue_.push_back({Event::Kind::Lost, 0, false,
                      rc == MOSQ_ERR_CONN_LOST && err == 0
                          ? platform::Say(options_.russian, {"соединение закрыто", "the connection was closed"})
                          : MosquittoWords(rc, err, options_.russian),
                      {}});
  }
  Deliver();
}

void MosquittoClient::Deliver() {
  if (!events_) return;  // kept until there is someone to tell
  // The logic may end the connection from any event: the rest then goes.
  std::vector<Event> events = std::move(queue_);
  queue_.clear();
  mosquitto* current = mosq_;
  for (const Event& e : events) {
    if (mosq_ != current) break;
    switch (e.kind) {
      case Event::Kind::Answered:
        if (e.number == 0) answered_ = true;
        events_->Answered(e.number);
        break;
      case Event::Kind::Lost:
        Drop();
        events_->Lost(e.topic);
        return;
      case Event::Kind::Subscribed:
        events_->Subscribed(e.number, e.flag);
        break;
      case Event::Kind::Delivered:
        events_->Delivered(e.number);
        break;
      case Event::Kind::Received:
        events_->Received(e.topic, e.payload, e.flag);
        break;
    }
  }
}

void MosquittoClient::OnConnect(mosquitto*, void* self, int rc, int, const mosquitto_property*) {
  static_cast<MosquittoClient*>(self)->queue_.push_back({Event::Kind::Answered, rc, false, {}, {}});
}

void MosquittoClient::OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*) {
  auto* client = static_cast<MosquittoClient*>(self);
  client->queue_.push_back({Event::Kind::Lost, 0, false,
                            rc == MOSQ_ERR_SUCCESS
                                ? platform::Say(client->options_.russian,
                                                {"брокер закрыл соединение", "the broker closed the connection"})
                                : MosquittoWords(rc, errno, client->options_.russian),
                            {}});
}

void MosquittoClient::OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted,
                                  const mosquitto_property*) {
  bool all = count > 0;
  for (int i = 0; i < count; ++i)
    if (granted[i] < 0 || granted[i] >= 0x80) all = false;
  static_cast<MosquittoClient*>(self)->queue_.push_back({Event::Kind::Subscribed, mid, all, {}, {}});
}

void MosquittoClient::OnPublish(mosquitto*, void* self, int mid, int, const mosquitto_property*) {
  static_cast<MosquittoClient*>(self)->queue_.push_back({Event::Kind::Delivered, mid, false, {}, {}});
}

void MosquittoClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property*) {
  if (!message || !message->topic) return;
  const std::size_t length = message->payloadlen > 0 ? static_cast<std::size_t>(message->payloadlen) : 0;
  // A payload far too long for a command is not copied: its length is
  // enough for the log.
  std::string payload = length > kMaxPayloadBytes
                            ? std::string(kMaxPayloadBytes + 1, '\0')
                            : std::string(static_cast<const char*>(message->payload ? message->payload : ""), length);
  static_cast<MosquittoClient*>(self)->queue_.push_back(
      {Event::Kind::Received, 0, message->retain, message->topic, std::move(payload)});
}

}  // namespace mqtt_bridge
