// The causes of the connection's failures in the log's language:
// libmosquitto's codes and the system's errors that a network gives.

#include <mosquitto.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <type_traits>

#include "modemswitch-mqtt/mosquitto_client.h"

namespace mqtt_bridge {
namespace {

bool HasCyrillic(const std::string& text) {
  for (unsigned char c : text)
    if (c == 0xD0 || c == 0xD1) return true;
  return false;
}

TEST(MqttCauses, TheCommonFailuresOfTheConnectionAreSaidInRussianAndEnglishStaysAsGiven) {
  struct Case {
    int rc;
    int err;  // for MOSQ_ERR_ERRNO
  };
  const Case cases[] = {
      {MOSQ_ERR_CONN_REFUSED, 0},     {MOSQ_ERR_CONN_LOST, 0},
      {MOSQ_ERR_TLS, 0},              {MOSQ_ERR_TLS_HANDSHAKE, 0},
      {MOSQ_ERR_AUTH, 0},             {MOSQ_ERR_PROTOCOL, 0},
      {MOSQ_ERR_EAI, 0},              {MOSQ_ERR_NO_CONN, 0},
      {MOSQ_ERR_ERRNO, ECONNREFUSED}, {MOSQ_ERR_ERRNO, ETIMEDOUT},
      {MOSQ_ERR_ERRNO, EHOSTUNREACH}, {MOSQ_ERR_ERRNO, ENETUNREACH},
      {MOSQ_ERR_ERRNO, ECONNRESET},
  };
  for (const Case& c : cases) {
    std::string english = c.rc == MOSQ_ERR_ERRNO ? std::strerror(c.err) : mosquitto_strerror(c.rc);
    if (!english.empty() && english.back() == '.') english.pop_back();
    SCOPED_TRACE(english);
    EXPECT_EQ(MosquittoWords(c.rc, c.err, false), english) << "the English as libmosquitto or the system gives it";
    const std::string russian = MosquittoWords(c.rc, c.err, true);
    EXPECT_TRUE(HasCyrillic(russian)) << russian;
    EXPECT_NE(russian.back(), '.') << "it sits inside a sentence";
  }
  // A rare one keeps libmosquitto's words in both languages.
  EXPECT_EQ(MosquittoWords(MOSQ_ERR_PLUGIN_DEFER, 0, true), MosquittoWords(MOSQ_ERR_PLUGIN_DEFER, 0, false));
}

// The client reports to the bridge's logic, and the logic holds the client:
// the logic is handed the client, and the client the logic only once both
// are built, never a reference to an object not yet constructed.
static_assert(!std::is_constructible_v<MosquittoClient, ClientOptions, MqttEvents&>,
              "the events are attached after the receiver is built");

TEST(MosquittoClient, AClientWithNothingAttachedYetIsSafeToUse) {
  MosquittoClient::InitLibrary();
  ClientOptions options;
  options.host = "127.0.0.1";
  options.clientId = "modemswitch-test";
  MosquittoClient client(options);
  EXPECT_EQ(client.Validate(), "");
  EXPECT_EQ(client.Socket(), -1);
  client.HandleSocket(false, false);
  client.HandleWake();
}

}  // namespace
}  // namespace mqtt_bridge
