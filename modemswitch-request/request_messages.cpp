#include "modemswitch-request/request_messages.h"

#include "platform/common/messages.h"

namespace request_tool::messages {

using platform::Say;
using platform::Text;

std::string TwoActions(bool russian, const std::string& first, const std::string& second) {
  return Say(russian, {"указано два действия: «{first}» и «{second}»", "two actions given: \"{first}\" and \"{second}\""},
             {{"first", first}, {"second", second}});
}

std::string UnknownOption(bool russian, const std::string& arg) {
  return Say(russian, {"неизвестный параметр «{arg}»", "unknown option \"{arg}\""}, {{"arg", arg}});
}

std::string UnexpectedArgument(bool russian, const std::string& arg) {
  return Say(russian, {"лишний аргумент «{arg}»", "unexpected argument \"{arg}\""}, {{"arg", arg}});
}

std::string BadValue(bool russian, const std::string& text) {
  return Say(russian,
             {"--value: нужно целое число от 1 до 2147483647, а не «{text}» (0 и меньше запросом не считаются)",
              "--value: a whole number from 1 to 2147483647 is needed, not \"{text}\" (0 or less would request "
              "nothing)"},
             {{"text", text}});
}

std::string BadWait(bool russian, const std::string& text) {
  return Say(russian,
             {"--wait: нужно число секунд больше 0 и не больше 86400 (например, 5 или 2,5), а не «{text}»",
              "--wait: a number of seconds above 0 and at most 86400 is needed (such as 5 or 2.5), not \"{text}\""},
             {{"text", text}});
}

std::string EmptyFolder(bool russian) {
  return Say(russian, {"--folder: пустое имя папки", "--folder: the folder name is empty"});
}

std::string StatusTakesNoWait(bool russian) {
  return Say(russian, {"status только читает состояние: --wait и --value к нему не относятся",
                       "status only reads the state: --wait and --value do not apply to it"});
}

std::string SeeHelp(bool russian) {
  return Say(russian, {"Справка: modemswitch-request --help\n", "See: modemswitch-request --help\n"});
}

std::string NotWritten(bool russian) { return Say(russian, {" Запрос не записан.", " The request was not written."}); }

std::string NoSuchFolder(bool russian, const std::string& folder) {
  return Say(russian, {"Папки нет: {folder}.", "No such folder: {folder}."}, {{"folder", folder}});
}

std::string MadeAtFirstStart(bool russian) {
  return Say(russian, {" modemswitch создаёт её при первом запуске от имени этого пользователя; если он запущен от "
                       "имени другого пользователя, укажите его папку через --folder.",
                       " modemswitch makes it at its first start as this user; if it runs as another user, give "
                       "that user's folder with --folder."});
}

std::string NotAFolder(bool russian, const std::string& folder) {
  return Say(russian, {"Это не папка: {folder}.", "Not a folder: {folder}."}, {{"folder", folder}});
}

std::string FolderUnreachable(bool russian, const std::string& folder, const std::string& cause) {
  return Say(russian, {"Папка {folder} недоступна: {cause}.", "The folder {folder} cannot be reached: {cause}."},
             {{"folder", folder}, {"cause", cause}});
}

std::string CannotLock(bool russian, const std::string& folder, const std::string& cause) {
  return Say(russian, {"Папку {folder} нельзя заблокировать от других экземпляров modemswitch-request: {cause}.",
                       "The folder {folder} cannot be locked against other copies of modemswitch-request: {cause}."},
             {{"folder", folder}, {"cause", cause}});
}

std::string LockHeldTooLong(bool russian, const std::string& folder, const std::string& seconds) {
  return Say(russian, {"Папка {folder} уже {seconds} с заблокирована другой программой.",
                       "Another program has held the lock on the folder {folder} for {seconds} s."},
             {{"folder", folder}, {"seconds", seconds}});
}

std::string WithoutLockNotWritten(bool russian) {
  return Say(russian, {" Без блокировки запрос мог бы записаться дважды, поэтому он не записан.",
                       " Without it the request could be written twice, so it was not written."});
}

std::string WithoutLockNotTakenBack(bool russian) {
  return Say(russian, {" Без блокировки запрос снять нельзя (иначе можно стереть чужой запрос): он остаётся в файле.",
                       " Without it the request cannot be taken back (another tool's could be erased): it stays in "
                       "the file."});
}

std::string NotAFileCause(bool russian) { return Say(russian, {"это не файл", "it is not a file"}); }

std::string RequestFileUnreadable(bool russian, const std::string& path, const std::string& cause) {
  return Say(russian, {"Файл запроса нельзя прочитать: {path} ({cause}).",
                       "The request file cannot be read: {path} ({cause})."},
             {{"path", path}, {"cause", cause}});
}

std::string KeepsChanging(bool russian, const std::string& path) {
  return Say(russian, {"Файл запроса {path} меняется быстрее, чем его удаётся прочитать.",
                       "The request file {path} changes faster than it can be read."},
             {{"path", path}});
}

std::string FolderNotWritable(bool russian, const std::string& folder, const std::string& cause) {
  return Say(russian, {"В папку нельзя записать: {folder} ({cause}).", "The folder cannot be written: {folder} ({cause})."},
             {{"folder", folder}, {"cause", cause}});
}

std::string FileNotWritable(bool russian, const std::string& path, const std::string& cause) {
  return Say(russian, {"Файл запроса нельзя записать: {path} ({cause}).",
                       "The request file cannot be written: {path} ({cause})."},
             {{"path", path}, {"cause", cause}});
}

std::string StateFileUnreadable(bool russian, const std::string& cause) {
  return Say(russian, {"Файл состояния modemswitch нельзя прочитать: {cause}.",
                       "The state file of modemswitch cannot be read: {cause}."},
             {{"cause", cause}});
}

std::string AlreadyPending(bool russian, const std::string& value, const std::string& path) {
  return Say(russian, {"Запрос уже ожидает выполнения (p1={value} в {path}); второй не записан.",
                       "A request is already pending (p1={value} in {path}); it was not written again."},
             {{"value", value}, {"path", path}});
}

std::string Written(bool russian, const std::string& value, const std::string& path) {
  return Say(russian, {"Запрос записан: p1={value} в разделе [znah] файла {path}.",
                       "Request written: p1={value} in [znah] of {path}."},
             {{"value", value}, {"path", path}});
}

std::string NotRunning(bool russian, const std::string& folder) {
  return Say(russian, {"modemswitch не запущен (файл состояния в папке {folder} никем не заблокирован). Запрос "
                       "не записан: он сработал бы позже, когда modemswitch запустят.",
                       "modemswitch is not running (nothing holds its state file in {folder}). No request was "
                       "written: it would fire later, when modemswitch starts."},
             {{"folder", folder}});
}

std::string StoppedAsWritten(bool russian) {
  return Say(russian, {"modemswitch завершился, пока записывался запрос; запрос снят (p1=0), иначе он сработал бы "
                       "при следующем запуске modemswitch.",
                       "modemswitch stopped as the request was written; the request was taken back (p1=0), or it "
                       "would fire at modemswitch's next start."});
}

std::string StoppedAsWrittenAndStays(bool russian, const std::string& path) {
  return Say(russian, {"modemswitch завершился, пока записывался запрос, а снять запрос не удалось: он остаётся в "
                       "файле {path} и сработает при следующем запуске modemswitch.",
                       "modemswitch stopped as the request was written, and the request could not be taken back: "
                       "it stays in {path} and will fire at modemswitch's next start."},
             {{"path", path}});
}

std::string AlreadyThere(bool russian, bool on) {
  return Say(russian, on ? Text{"Лампа уже включена; запрос не нужен.", "The lamp is already on; no request needed."}
                         : Text{"Лампа уже выключена; запрос не нужен.", "The lamp is already off; no request needed."});
}

std::string PendingDoesIt(bool russian, bool on, const std::string& value) {
  return Say(russian,
             on ? Text{"Ожидающий выполнения запрос (p1={value}) включит лампу; второй не записан.",
                       "A pending request (p1={value}) will switch the lamp on; no other was written."}
                : Text{"Ожидающий выполнения запрос (p1={value}) выключит лампу; второй не записан.",
                       "A pending request (p1={value}) will switch the lamp off; no other was written."},
             {{"value", value}});
}

std::string NewRequestMeanwhile(bool russian, const std::string& value) {
  return Say(russian, {"Тем временем другая программа записала новый запрос (p1={value}); выполнен будет он.",
                       "Meanwhile another program has written a new request (p1={value}); that one decides."},
             {{"value", value}});
}

std::string PendingNotTakenBack(bool russian, bool on, const std::string& value, const std::string& cause,
                                const std::string& path) {
  return Say(russian,
             on ? Text{"Ожидающий выполнения запрос (p1={value}) выключит лампу, а снять его не удалось ({cause}): "
                       "он остаётся в файле {path}.",
                       "A pending request (p1={value}) will switch the lamp off, and it could not be taken back "
                       "({cause}): it stays in {path}."}
                : Text{"Ожидающий выполнения запрос (p1={value}) включит лампу, а снять его не удалось ({cause}): "
                       "он остаётся в файле {path}.",
                       "A pending request (p1={value}) will switch the lamp on, and it could not be taken back "
                       "({cause}): it stays in {path}."},
             {{"value", value}, {"cause", cause}, {"path", path}});
}

std::string PendingTakenBack(bool russian, bool on, const std::string& value) {
  return Say(russian,
             on ? Text{"Ожидавший выполнения запрос (p1={value}) выключил бы лампу; он снят (p1=0), лампа остаётся "
                       "включённой.",
                       "A pending request (p1={value}) would have switched the lamp off; it was taken back (p1=0), "
                       "and the lamp stays on."}
                : Text{"Ожидавший выполнения запрос (p1={value}) включил бы лампу; он снят (p1=0), лампа остаётся "
                       "выключенной.",
                       "A pending request (p1={value}) would have switched the lamp on; it was taken back (p1=0), "
                       "and the lamp stays off."},
             {{"value", value}});
}

std::string AlreadyBegun(bool russian, bool on) {
  return Say(russian,
             on ? Text{"modemswitch уже начал это переключение, и лампа выключилась; запрос записывается ещё раз.",
                       "modemswitch had already begun that switching, and the lamp went off; the request is made "
                       "once more."}
                : Text{"modemswitch уже начал это переключение, и лампа включилась; запрос записывается ещё раз.",
                       "modemswitch had already begun that switching, and the lamp went on; the request is made "
                       "once more."});
}

std::string Stopped(bool russian) { return Say(russian, {"modemswitch завершился.", "modemswitch stopped."}); }

std::string LampIs(bool russian, bool on) {
  return Say(russian, on ? Text{"Лампа включена.", "The lamp is on."} : Text{"Лампа выключена.", "The lamp is off."});
}

std::string Switched(bool russian) {
  return Say(russian, {"Переключение выполнено: modemswitch удалил запрос.",
                       "The switching happened: modemswitch deleted the request."});
}

std::string Withdrawn(bool russian) {
  return Say(russian, {"Запрос снят, переключения не было: файл запроса удалён или в p1 записано число меньше 1 "
                       "(так снимает свой запрос modemswitch-request, не дождавшийся ответа).",
                       "The request was taken back before any switching (the file was removed, or p1 became less "
                       "than 1: that is how a modemswitch-request that got no answer takes it back)."});
}

std::string NoAnswer(bool russian, const std::string& seconds, const std::string& folder) {
  return Say(russian,
             {"modemswitch не ответил за {seconds} с. Проверьте, запущен ли он и работает ли он с папкой {folder}: "
              "его папку покажет modemswitch-request --where, лежащий рядом с ним. ",
              "modemswitch did not answer within {seconds} s. Is it running? Does it use this folder ({folder})? "
              "A modemswitch-request next to it shows its folder with --where. "},
             {{"seconds", seconds}, {"folder", folder}});
}

std::string StoppedBeforeDoing(bool russian) {
  return Say(russian, {"modemswitch завершился, не выполнив запрос. ", "modemswitch stopped before it did the request. "});
}

std::string NoLongerInFile(bool russian) {
  return Say(russian, {"Запроса в файле уже нет.", "The request is no longer in the file."});
}

std::string WrittenByAnother(bool russian) {
  return Say(russian, {"Запрос записала другая программа; он оставлен как есть.",
                       "Another program wrote the request; it is left as it is."});
}

std::string ChangedAfterWriting(bool russian) {
  return Say(russian, {"Файл запроса изменили после записи; запрос оставлен как есть.",
                       "The request file was changed after the request was written; it is left as it is."});
}

std::string TakenBack(bool russian) { return Say(russian, {"Запрос снят (p1=0).", "The request was taken back (p1=0)."}); }

std::string NotTakenBack(bool russian, const std::string& cause, const std::string& path) {
  return Say(russian, {"Запрос снять не удалось ({cause}): он остаётся в файле {path}.",
                       "The request could not be taken back ({cause}): it stays in {path}."},
             {{"cause", cause}, {"path", path}});
}

}  // namespace request_tool::messages
