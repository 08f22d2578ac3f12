#!/usr/bin/env python3
"""modemswitch-mqtt between a real mosquitto broker and the real modemswitch
under Xvfb, with the virtual modem on a pseudo-terminal linked as COM 6. The
broker runs on 127.0.0.1 on a free port with a configuration of its own; the
bridge and the request tool sit next to modemswitch, as in a portable copy.

usage: mqtt_e2e.py <modemswitch> <virtual-modem> <fltk_close_request> <modemswitch-request> <modemswitch-mqtt>
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from e2e_lib import Display, Modem, Program, check, click, find_window, fixture_test, run_tests, stop_process, wait_for
from mqtt_lib import HOST, Broker, Watcher, free_port, write_config

MODEMSWITCH, MODEM, CLOSE_REQUEST, TOOL, BRIDGE = sys.argv[1:6]
SWITCH = (370 + 60, 210 + 25)  # the centre of "Включить" in the main window

STATE, COMMAND, AVAILABILITY = "modemswitch/state", "modemswitch/set", "modemswitch/availability"
REFUSED, BAD_CONFIG, UNREACHABLE = 5, 3, 4


def settings(port, duration):
    return {"com i dlit.ini": f"[params]\r\np1={port}\r\np2={duration}\r\n".encode()}


class Setup:
    """A broker, modemswitch with the bridge and the tool in a folder of
    their own, the virtual modem on COM 6 and a subscriber that records
    every message of the bridge's topics."""

    def __init__(self, duration=0, users=None, password=None, start=True):
        self.broker = Broker(users)
        self.program = Program(MODEMSWITCH, settings(6, duration))
        self.dir = self.program.dir
        for binary in (TOOL, BRIDGE):
            shutil.copy2(binary, os.path.join(self.dir, os.path.basename(binary)))
        self.bridge_path = os.path.join(self.dir, "modemswitch-mqtt")
        self.modem = Modem(MODEM, self.program.path, 6)
        extra = f"username=lamp\npassword={password}\n" if password is not None else ""
        write_config(self.dir, HOST, self.broker.port, extra=extra)
        self.log_path = tempfile.NamedTemporaryFile(prefix="bridge-", suffix=".log", delete=False).name
        self.bridge = None
        self.watch = None if users else Watcher(self.broker, "modemswitch/#", "homeassistant/#")
        if start:
            self.start_modemswitch()
            self.start_bridge()
            self.watch.wait(AVAILABILITY, "online")

    def start_modemswitch(self):
        self.program.start()
        self.window = find_window("tarvik")
        time.sleep(0.3)  # the first paint

    def close_modemswitch(self):
        os.system(f"{CLOSE_REQUEST} {self.window}")
        return self.program.proc.wait(10)

    def start_bridge(self, *args):
        log = open(self.log_path, "ab")
        # From another folder: it finds its files folder by itself.
        self.bridge = subprocess.Popen([self.bridge_path, *args], stdout=log, stderr=log, cwd="/",
                                       env=dict(os.environ, LANG="C"))
        log.close()

    def run_bridge(self, *args, timeout=30):
        r = subprocess.run([self.bridge_path, *args], capture_output=True, text=True, timeout=timeout, cwd="/",
                           env=dict(os.environ, LANG="C"))
        return r.returncode, r.stdout, r.stderr

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def commands(self):
        return [c[1] for c in self.modem.commands()]

    def end(self):
        if self.bridge and self.bridge.poll() is None:
            stop_process(self.bridge)
        if self.watch:
            self.watch.end()
        self.program.cleanup()
        self.modem.close()
        self.broker.end()
        os.unlink(self.log_path)


def setup_test(**kw):
    return fixture_test(lambda: Setup(**kw))


@setup_test()
def discovery_is_retained_json_and_on_off_reach_the_modem(s):
    config_topic = next((t for _, t, _ in s.watch.messages if t.startswith("homeassistant/switch/")), None)
    check(config_topic and config_topic.endswith("/config"), f"a switch config under homeassistant/: {config_topic}")
    text = s.broker.retained(config_topic)
    check(text is not None, "the discovery config is retained")
    config = json.loads(text)
    for key, value in (("command_topic", COMMAND), ("state_topic", STATE), ("availability_topic", AVAILABILITY),
                       ("payload_on", "ON"), ("payload_off", "OFF"), ("state_on", "ON"), ("state_off", "OFF"),
                       ("payload_available", "online"), ("payload_not_available", "offline")):
        check(config.get(key) == value, f"{key} is {value!r}: {config.get(key)!r}")
    unique_id = config.get("unique_id", "")
    check(unique_id.startswith("modemswitch_") and config_topic.split("/")[2] == unique_id,
          f"unique_id names the config topic: {unique_id!r} {config_topic}")
    device = config.get("device", {})
    for key in ("name", "model", "sw_version"):
        check(device.get(key), f"device {key}: {device}")
    check(unique_id in device.get("identifiers", []), f"the device is identified by the unique id: {device}")
    check(s.broker.retained(STATE) == "OFF" and s.broker.retained(AVAILABILITY) == "online",
          "retained OFF and online at the start")

    s.broker.publish(COMMAND, "ON")
    wait_for(lambda: s.commands() == ["ATH1"], 5, "the modem to see ATH1")
    s.watch.wait(STATE, "ON")
    check(s.broker.retained(STATE) == "ON", "the retained state is ON")
    s.broker.publish(COMMAND, "ON")  # already on: nothing to do
    time.sleep(2.5)
    check(s.commands() == ["ATH1"], f"a second ON switches nothing: {s.commands()}")
    since = time.monotonic()
    s.broker.publish(COMMAND, "OFF")
    wait_for(lambda: s.commands() == ["ATH1", "ATH"], 5, "the modem to see ATH")
    s.watch.wait(STATE, "OFF", since=since)
    check(s.broker.retained(STATE) == "OFF", "the retained state is OFF")
    s.broker.publish(COMMAND, "TOGGLE")
    wait_for(lambda: s.commands() == ["ATH1", "ATH", "ATH1"], 5, "TOGGLE to switch on")

    # Restarted on the same folder, the bridge announces the same entity.
    stop_process(s.bridge)
    s.start_bridge()
    since = time.monotonic()
    wait_for(lambda: any(t == config_topic and when >= since for when, t, _ in s.watch.messages), 10,
             "the config again")
    check(json.loads(s.broker.retained(config_topic))["unique_id"] == unique_id, "the same unique_id")


@setup_test(duration=2)
def a_click_and_the_end_of_a_pulse_are_published(s):
    clicked = time.monotonic()
    click(s.window, *SWITCH)
    s.watch.wait(STATE, "ON", since=clicked)
    wait_for(lambda: s.commands() == ["ATH1", "ATH"], 5, "the pulse to end")
    s.watch.wait(STATE, "OFF", since=clicked)
    check(s.watch.payloads(STATE, since=clicked) == ["ON", "OFF"], f"ON, then OFF: {s.watch.payloads(STATE, clicked)}")
    check(s.broker.retained(STATE) == "OFF", "the retained state is OFF again")


@setup_test()
def a_restarted_broker_gets_everything_again(s):
    s.broker.publish(COMMAND, "ON")
    wait_for(lambda: s.commands() == ["ATH1"], 5, "ATH1")
    s.watch.wait(STATE, "ON")
    s.watch.end()
    s.broker.kill()
    time.sleep(2)
    # The broker keeps nothing on disk: what it holds after the restart, the
    # bridge has sent it again.
    s.broker.start()
    s.watch = Watcher(s.broker, "modemswitch/#", "homeassistant/#")
    s.watch.wait(AVAILABILITY, "online", timeout=20)
    check(s.broker.retained(STATE) == "ON", f"the state again: {s.broker.retained(STATE)!r}")
    check(any(t.startswith("homeassistant/switch/") for _, t, _ in s.watch.messages), "the discovery config again")
    check("trying again" in s.log(), "the lost connection is logged")
    s.broker.publish(COMMAND, "OFF")
    wait_for(lambda: s.commands() == ["ATH1", "ATH"], 5, "a command after the restart")


@setup_test()
def without_modemswitch_offline_and_commands_write_nothing(s):
    since = time.monotonic()
    check(s.close_modemswitch() == 0, "modemswitch ends normally")
    s.watch.wait(AVAILABILITY, "offline", since=since)
    check(s.broker.retained(AVAILABILITY) == "offline", "offline is retained")
    s.broker.publish(COMMAND, "ON")
    wait_for(lambda: "not running" in s.log() and "ignored" in s.log(), 5, "the ignored command in the log")
    vr = s.program.file("vr.ini") or b""
    check(b"p1=" not in vr, f"no request left to fire later: {vr!r}")
    # Started again, it is followed.
    since = time.monotonic()
    s.start_modemswitch()
    s.watch.wait(AVAILABILITY, "online", since=since)
    s.broker.publish(COMMAND, "ON")
    wait_for(lambda: s.commands() == ["ATH1"], 5, "the command after the restart")
    # Killed, it goes offline too.
    since = time.monotonic()
    s.program.stop()
    s.watch.wait(AVAILABILITY, "offline", since=since)
    check(s.commands() == ["ATH1"], "only the one switching")


@setup_test()
def a_killed_bridge_leaves_its_last_will(s):
    since = time.monotonic()
    s.bridge.send_signal(signal.SIGKILL)
    s.bridge.wait(10)
    s.watch.wait(AVAILABILITY, "offline", since=since)
    check(s.broker.retained(AVAILABILITY) == "offline", "the will is retained")
    check(s.program.proc.poll() is None, "modemswitch runs on")


@setup_test()
def bad_payloads_are_ignored_and_logged(s):
    # A command left retained on the broker reaches a new subscriber, marked
    # as retained, at every connection: old news, never a switching.
    stop_process(s.bridge)
    s.broker.publish(COMMAND, "ON", retain=True)
    s.start_bridge()
    wait_for(lambda: "retained command" in s.log(), 10, "the retained command named in the log")
    s.broker.publish(COMMAND, None, retain=True)  # cleared
    for payload in ("BLAH", "on please", "x" * 100, "\u00ff\u0001", ""):
        s.broker.publish(COMMAND, payload)
    wait_for(lambda: s.log().count("ignored") >= 6, 5, "six ignored payloads in the log")
    log = s.log()
    check('unknown payload "BLAH"' in log and "100 bytes" in log and 'unknown payload ""' in log,
          f"the log says what was wrong: {log!r}")
    time.sleep(1.5)
    check(s.commands() == [], f"nothing switched: {s.commands()}")
    check(s.bridge.poll() is None, "the bridge runs on")
    s.broker.publish(COMMAND, "on")
    wait_for(lambda: s.commands() == ["ATH1"], 5, "a good command still works")


def credentials_are_checked():
    """Refused credentials, an unsafe password file, an unreachable broker."""
    s = Setup(users={"lamp": "right"}, password="wrong", start=False)
    try:
        code, out, err = s.run_bridge()
        check(code == REFUSED, f"a wrong password ends the bridge with {REFUSED}: {code} {err!r}")
        check("refused" in err and "lamp" in err and "mqtt.ini" in err, f"and says so: {err!r}")
        code, out, err = s.run_bridge("--check")
        check(code == REFUSED and "refused" in out, f"--check too: {code} {out!r}")
        code, out, err = s.run_bridge("--check", "-u", "nobody")
        check(code == REFUSED and "nobody" in out, f"-u names another user: {code} {out!r}")
        write_config(s.dir, "localhost", s.broker.port, extra="username=lamp\npassword=right\n")
        code, out, err = s.run_bridge("--check", "-h", HOST)
        check(code == 0 and f"connected to {HOST}:{s.broker.port} as lamp" in out and "not running" in out,
              f"the right password connects: {code} {out!r} {err!r}")
        os.chmod(os.path.join(s.dir, "mqtt.ini"), 0o644)
        code, out, err = s.run_bridge("--check")
        check(code == BAD_CONFIG and "other users can read it" in err and "chmod 600" in err,
              f"a password others can read is refused: {code} {err!r}")
        write_config(s.dir, HOST, s.broker.port)
        code, out, err = s.run_bridge("--check", "-p", str(free_port()))
        check(code == UNREACHABLE and "not connected" in out, f"nobody on the port: {code} {out!r}")
        for args in (["-p", "0"], ["-p", "70000"], ["-p", "12ab"], ["--bogus"], ["-h"]):
            code, out, err = s.run_bridge("--check", *args)
            check(code == 2 and err, f"{args}: bad arguments, exit 2: {code} {err!r}")
    finally:
        s.end()


if __name__ == "__main__":
    display = Display()
    try:
        tests = [discovery_is_retained_json_and_on_off_reach_the_modem,
                 a_click_and_the_end_of_a_pulse_are_published,
                 a_restarted_broker_gets_everything_again,
                 without_modemswitch_offline_and_commands_write_nothing,
                 a_killed_bridge_leaves_its_last_will,
                 bad_payloads_are_ignored_and_logged,
                 credentials_are_checked]
        only = os.environ.get("MQTT_E2E_ONLY")
        if only:
            tests = [t for t in tests if only in t.__name__]
        code = run_tests(tests)
    finally:
        display.close()
    sys.exit(code)
