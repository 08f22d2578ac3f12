// libmosquitto's failures in the log's language.

#include <mosquitto.h>

#include "modemswitch-mqtt/mosquitto_client.h"
#include "platform/posix/posix_error.h"
#include "platform/status_words.h"

namespace mqtt_bridge {

std::string MosquittoWords(int rc, int err, bool russian) {
  if (rc == MOSQ_ERR_ERRNO) return platform::CauseWords(platform::PosixError("", err), russian);
  struct Known {
    int rc;
    const char* ru;
  };
  static const Known kKnown[] = {
      {MOSQ_ERR_CONN_REFUSED, "брокер отказал в подключении"},
      {MOSQ_ERR_CONN_LOST, "связь потеряна"},
      {MOSQ_ERR_NO_CONN, "нет подключения"},
      {MOSQ_ERR_KEEPALIVE, "брокер перестал отвечать"},
      {MOSQ_ERR_TLS, "ошибка TLS"},
      {MOSQ_ERR_TLS_HANDSHAKE, "ошибка установления соединения TLS"},
      {MOSQ_ERR_AUTH, "ошибка проверки подлинности"},
      {MOSQ_ERR_ACL_DENIED, "нет прав"},
      {MOSQ_ERR_PROTOCOL, "ошибка протокола"},
      {MOSQ_ERR_MALFORMED_PACKET, "ошибка протокола: неверный пакет"},
      {MOSQ_ERR_NOT_SUPPORTED, "не поддерживается"},
      {MOSQ_ERR_EAI, "имя узла не найдено"},
      {MOSQ_ERR_LOOKUP, "имя узла не найдено"},
      {MOSQ_ERR_NOMEM, "недостаточно памяти"},
      {MOSQ_ERR_INVAL, "недопустимое значение"},
      {MOSQ_ERR_PAYLOAD_SIZE, "сообщение слишком длинное"},
  };
  if (russian)
    for (const Known& k : kKnown)
      if (k.rc == rc) return k.ru;
  std::string text = mosquitto_strerror(rc);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace mqtt_bridge
