// The lamp state file's text: what modemswitch writes and what readers
// accept from it, whoever wrote or edited it.

#include "platform/lamp_state.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using platform::FormatLampState;
using platform::FormatLocalTime;
using platform::ParseLampState;

TEST(LampStateText, FormatsTwoLinesWithTheSystemsLineEnd) {
  EXPECT_EQ(FormatLampState(true, "2026-12-16T18:30:05+03:00", false),
            "lamp=on\nsince=2026-12-16T18:30:05+03:00\n");
  EXPECT_EQ(FormatLampState(false, "2026-12-16T18:30:05+03:00", true),
            "lamp=off\r\nsince=2026-12-16T18:30:05+03:00\r\n");
  // The holder's line, read back by the program that finds the folder held.
  const std::string named = FormatLampState(true, "s", false, "modemswitchd");
  EXPECT_EQ(named, "lamp=on\nsince=s\nprogram=modemswitchd\n");
  const auto state = ParseLampState(named);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->program, "modemswitchd");
  EXPECT_EQ(ParseLampState("lamp=on\n")->program, "") << "a file without the line";
}

TEST(LampStateText, TheStatusLinesErrorIsAThirdLineOnlyWhileThereIsOne) {
  struct Case {
    const char* name;
    std::string error;
    bool crlf;
    std::string expected;
  };
  const std::string port = "COM-порт указан неверно. Нажмите \"Сброс\" и введите другой порт.";
  const Case cases[] = {
      {"none", "", false, "lamp=on\nsince=s\n"},
      {"blanks only", " \t", false, "lamp=on\nsince=s\n"},
      {"the port error, UTF-8 as given", port, false, "lamp=on\nsince=s\nerror=" + port + "\n"},
      {"CR LF on Windows", "x", true, "lamp=on\r\nsince=s\r\nerror=x\r\n"},
      {"line ends inside become spaces", "a\r\nb\nc", false, "lamp=on\nsince=s\nerror=a  b c\n"},
      {"a line end at the end is dropped", "a\n", false, "lamp=on\nsince=s\nerror=a\n"},
  };
  for (const Case& c : cases) {
    const std::string text = FormatLampState(true, "s", c.crlf, {}, c.error);
    EXPECT_EQ(text, c.expected) << c.name;
    const auto state = ParseLampState(text);
    ASSERT_TRUE(state) << c.name;
    EXPECT_EQ(state->error, ParseLampState(c.expected)->error) << c.name;
  }
  EXPECT_EQ(ParseLampState("lamp=on\nsince=s\nerror=" + port + "\n")->error, port);
  EXPECT_EQ(ParseLampState("lamp=off\n")->error, "") << "no error line: no error";
}

TEST(LampStateText, ReadersAcceptWhatPeopleAndOtherSystemsWrite) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    bool on;
    const char* since;
  };
  const Case cases[] = {
      {"LF as on Linux", "lamp=on\nsince=2026-01-02T03:04:05+03:00\n", true, true, "2026-01-02T03:04:05+03:00"},
      {"CR LF as on Windows", "lamp=off\r\nsince=2026-01-02T03:04:05-05:30\r\n", true, false, "2026-01-02T03:04:05-05:30"},
      {"no final line end", "lamp=on\r\nsince=x", true, true, "x"},
      {"blank lines and unknown keys", "\n\nversion=2\nlamp=on\n\r\nowner=ivan\nsince=s\n", true, true, "s"},
      {"spaces around keys and values", "  lamp = off \t\nsince =  s  \n", true, false, "s"},
      {"no since line", "lamp=on\n", true, true, ""},
      {"lines without '=' are skipped", "hello\nlamp=on\n", true, true, ""},
      {"the last lamp line counts", "lamp=on\nlamp=off\n", true, false, ""},
      {"empty file", "", false, false, ""},
      {"no lamp line", "since=s\n", false, false, ""},
      {"lamp value in capitals", "lamp=ON\n", false, false, ""},
      {"lamp value unknown", "lamp=1\n", false, false, ""},
      {"a bad last lamp line spoils an earlier good one", "lamp=on\nlamp=maybe\n", false, false, ""},
      {"key is case sensitive", "Lamp=on\n", false, false, ""},
      {"binary garbage", std::string("\0\xff=\x01\nlamp", 9), false, false, ""},
  };
  for (const Case& c : cases) {
    const auto state = ParseLampState(c.text);
    ASSERT_EQ(state.has_value(), c.valid) << c.name;
    if (!state) continue;
    EXPECT_EQ(state->on, c.on) << c.name;
    EXPECT_EQ(state->since, c.since) << c.name;
    EXPECT_FALSE(state->running) << c.name << ": only the hold on the file tells running";
  }
}

TEST(LampStateText, WhatIsWrittenReadsBack) {
  for (bool on : {false, true}) {
    for (bool crlf : {false, true}) {
      const auto state = ParseLampState(FormatLampState(on, "2026-12-16T18:30:05+03:00", crlf));
      ASSERT_TRUE(state) << on << crlf;
      EXPECT_EQ(state->on, on);
      EXPECT_EQ(state->since, "2026-12-16T18:30:05+03:00");
    }
  }
}

TEST(LampStateText, LocalTimeWithItsOffset) {
  struct Case {
    long offset;
    const char* expected;
  };
  const Case cases[] = {
      {3 * 3600, "2026-12-16T08:05:09+03:00"},
      {0, "2026-12-16T08:05:09+00:00"},
      {-(5 * 3600 + 30 * 60), "2026-12-16T08:05:09-05:30"},
      {5 * 3600 + 45 * 60, "2026-12-16T08:05:09+05:45"},
      {-(0 * 3600 + 30 * 60), "2026-12-16T08:05:09-00:30"},
      {2 * 3600 + 30 * 60 + 17, "2026-12-16T08:05:09+02:30"},  // a historic offset with seconds
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLocalTime(2026, 12, 16, 8, 5, 9, c.offset), c.expected) << c.offset;
}

}  // namespace
