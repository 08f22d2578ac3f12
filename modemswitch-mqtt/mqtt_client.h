#pragma once
// The seam between the bridge's logic and libmosquitto: what the logic asks
// of a connection, and what a connection tells the logic. The real client
// (mosquitto_client.h) runs on libmosquitto; the tests drive the logic with
// a client of their own that drops, refuses and stalls on demand.

#include <string>
#include <vector>

namespace mqtt_bridge {

enum class Protocol { Mqtt5, Mqtt311 };

// What a connection reports; each call comes from the loop's one thread.
class MqttEvents {
 public:
  virtual ~MqttEvents() = default;
  // The broker answered the connection: reason 0 is accepted; otherwise the
  // CONNACK's code (MQTT 3.1.1's 1 to 5, or MQTT 5's reason codes).
  virtual void Answered(int reason) = 0;
  // The attempt failed before the broker answered (no such host, refused,
  // TLS handshake), or the connection broke; why is for the log.
  virtual void Lost(const std::string& why) = 0;
  // The broker granted (or refused) the subscriptions of one request.
  virtual void Subscribed(int messageId, bool granted) = 0;
  // The broker has a message of ours (QoS 1).
  virtual void Delivered(int messageId) = 0;
  virtual void Received(const std::string& topic, const std::string& payload, bool retained) = 0;
};

class MqttClient {
 public:
  virtual ~MqttClient() = default;
  // Starts an attempt to connect; never waits (the name lookup and the TCP
  // connection run beside the loop). The outcome comes as Answered or Lost.
  virtual void Connect(Protocol protocol) = 0;
  // Ends the attempt or the connection, politely when it is up (the broker
  // then keeps the will to itself); no event follows.
  virtual void Disconnect() = 0;
  // Both return the message id, or -1 when the request could not be queued.
  virtual int Subscribe(const std::string& topic) = 0;
  virtual int Publish(const std::string& topic, const std::string& payload, bool retain) = 0;
};

}  // namespace mqtt_bridge
