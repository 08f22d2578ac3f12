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
import socket
import subprocess
import sys
import tempfile
import threading
import time

from e2e_lib import (Display, Failure, Modem, Program, check, click, find_window, fixture_test, run_tests,
                     stop_process, wait_for, wait_painted)
from mqtt_lib import HOST, Backlogged, Broker, Mqtt311Broker, Stall, Watcher, free_port, make_certificates, write_config

MODEMSWITCH, MODEM, CLOSE_REQUEST, TOOL, BRIDGE = sys.argv[1:6]
SWITCH = (370 + 60, 210 + 25)  # the centre of "Включить" in the main window

STATE, COMMAND, AVAILABILITY = "modemswitch/state", "modemswitch/set", "modemswitch/availability"
PROBLEM, PROBLEM_ATTRIBUTES = "modemswitch/problem", "modemswitch/problem/attributes"
RESET = (220 + 57, 210 + 25)  # the centre of "Сброс"
REFUSED, BAD_CONFIG, UNREACHABLE = 5, 3, 4


def settings(port, duration):
    return {"com i dlit.ini": f"[params]\r\np1={port}\r\np2={duration}\r\n".encode()}


class Setup:
    """A broker, modemswitch with the bridge and the tool in a folder of
    their own, the virtual modem on COM 6 and a subscriber that records
    every message of the bridge's topics."""

    def __init__(self, duration=0, users=None, password=None, start=True, port=6):
        self.broker = Broker(users)
        self.program = Program(MODEMSWITCH, settings(port, duration))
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
        wait_painted(self.window)

    def close_modemswitch(self):
        os.system(f"{CLOSE_REQUEST} {self.window}")
        return self.program.proc.wait(10)

    def start_bridge(self, *args):
        log = open(self.log_path, "ab")
        # From another folder: it finds its files folder by itself.
        self.bridge = subprocess.Popen([self.bridge_path, *args], stdout=log, stderr=log, cwd="/",
                                       env=dict(os.environ, LANG="C"))
        log.close()

    def run_bridge(self, *args, timeout=30, env=None):
        r = subprocess.run([self.bridge_path, *args], capture_output=True, text=True, timeout=timeout, cwd="/",
                           env={**os.environ, "LANG": "C", **(env or {})})
        return r.returncode, r.stdout, r.stderr

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def runs_ended(self):
        """Every run of the request tool the bridge started has ended."""
        log = self.log()
        started = log.count("started modemswitch-request")
        ended = log.count(" done\n") + log.count("ended with exit code") + log.count("was killed")
        return started > 0 and started == ended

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
    # Back within 5 s of the broker accepting again (the bridge tries after
    # 1, 2, then every 4 s), with room for a loaded machine.
    accepting = time.monotonic()
    s.watch = Watcher(s.broker, "modemswitch/#", "homeassistant/#")
    s.watch.wait(AVAILABILITY, "online", timeout=max(0.5, accepting + 5 + 3 - time.monotonic()))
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
    check('unknown payload "BLAH"' in log and "longer than 64 bytes" in log and 'unknown payload ""' in log,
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
        code, out, err = s.run_bridge(env={"LANG": "ru_RU.UTF-8"})
        check(code == REFUSED and "не принял подключение" in err, f"in Russian under a Russian locale: {err!r}")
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
        code, out, err = s.run_bridge("--check", "-p", str(free_port()), env={"LANG": "ru_RU.UTF-8"})
        check(code == UNREACHABLE and "нет подключения" in out and "в подключении отказано" in out
              and "Connection refused" not in out, f"the system's cause in Russian too: {code} {out!r}")
        for args in (["-p", "0"], ["-p", "70000"], ["-p", "12ab"], ["--bogus"], ["-h"]):
            code, out, err = s.run_bridge("--check", *args)
            check(code == 2 and err, f"{args}: bad arguments, exit 2: {code} {err!r}")
    finally:
        s.end()



@setup_test()
def a_folder_that_goes_and_comes_back_is_followed(s):
    # Moved away (a disk unmounted, a folder renamed) and back again.
    since = time.monotonic()
    away = s.dir + ".away"
    os.rename(s.dir, away)
    try:
        s.watch.wait(AVAILABILITY, "offline", since=since)
        wait_for(lambda: "is gone" in s.log(), 5, "the folder's loss in the log")
    finally:
        os.rename(away, s.dir)
    s.watch.wait(AVAILABILITY, "online", since=since, timeout=10)
    wait_for(lambda: "is back" in s.log(), 5, "the folder's return in the log")
    # Followed again: a command still switches, and the state comes back.
    s.broker.publish(COMMAND, "ON")
    wait_for(lambda: s.commands() == ["ATH1"], 10, "ATH1 after the folder's return")
    s.watch.wait(STATE, "ON", since=since)


def publish_burst(broker, payloads, gap=0.03):
    """One publisher, one command every gap seconds, as fast clicks do."""
    pub = subprocess.Popen(["mosquitto_pub", "-h", HOST, "-p", str(broker.port), "-t", COMMAND, "-q", "1", "-l"],
                           stdin=subprocess.PIPE, text=True)
    for p in payloads:
        pub.stdin.write(p + "\n")
        pub.stdin.flush()
        time.sleep(gap)
    pub.stdin.close()
    pub.wait(10)


@setup_test()
def bursts_end_as_their_last_command(s):
    for burst, end, modem in ((["ON", "OFF", "ON"], "ON", ["ATH1"]),
                              (["OFF", "ON", "OFF", "TOGGLE", "OFF"], "OFF", ["ATH1", "ATH"])):
        runs_before = s.log().count("started modemswitch-request")
        publish_burst(s.broker, burst)
        wait_for(s.runs_ended, 20, f"the runs of {burst} to end")
        runs = s.log().count("started modemswitch-request") - runs_before
        check(runs <= 2, f"one run at a time, then the newest waiting one: {runs} runs for {burst}")
        check(s.broker.retained(STATE) == end, f"{burst} ends {end}: {s.broker.retained(STATE)!r}\n{s.log()}")
        vr = s.program.file("vr.ini") or b""
        check(b"p1=" not in vr, f"no request left pending after {burst}: {vr!r}")
        # The modem reads and logs in a process of its own.
        wait_for(lambda: s.commands() == modem, 5, lambda: f"the modem to see {modem}: {s.commands()}")
        check(s.commands() == modem, f"the modem saw {modem}: {s.commands()}")
    check("replaced by the newer" in s.log(), "a burst replaces the waiting command")


@setup_test()
def a_hung_request_tool_is_killed_at_its_deadline(s):
    # A stand-in that never ends the first time, then is the real tool.
    tool = os.path.join(s.dir, "modemswitch-request")
    os.rename(tool, tool + ".real")
    with open(tool, "w") as f:
        f.write('#!/bin/sh\nif [ ! -e "$0.hung" ]; then : > "$0.hung"; exec sleep 1000; fi\n'
                'exec "$0.real" "$@"\n')
    os.chmod(tool, 0o755)
    s.broker.publish(COMMAND, "ON")
    wait_for(lambda: "started modemswitch-request" in s.log(), 5, "the first run")
    pid = int(s.log().split("started modemswitch-request (pid ")[1].split(")")[0])
    s.broker.publish(COMMAND, "TOGGLE")
    wait_for(lambda: "was killed" in s.log(), 40, "the deadline")
    wait_for(lambda: not os.path.exists(f"/proc/{pid}"), 5, "the killed run to be reaped, not left a zombie")
    wait_for(lambda: s.commands() == ["ATH1"], 10, "the next command to switch on")
    wait_for(s.runs_ended, 10, "the second run to end")


@setup_test(port=99)
def a_port_error_shows_and_clears(s):
    check(s.broker.retained(PROBLEM) == "OFF", "no problem at the start")
    s.broker.publish(COMMAND, "ON")
    s.watch.wait(PROBLEM, "ON", timeout=10)
    attributes = json.loads(s.broker.retained(PROBLEM_ATTRIBUTES))
    check("COM-порт указан неверно" in (attributes.get("message") or ""), f"the window's words: {attributes}")
    check(s.broker.retained(AVAILABILITY) == "online", "the switch stays available to try again")
    config_topic = next(t for _, t, _ in s.watch.messages if t.startswith("homeassistant/binary_sensor/"))
    config = json.loads(s.broker.retained(config_topic))
    check(config.get("device_class") == "problem" and config.get("state_topic") == PROBLEM, f"a problem sensor: {config}")
    since = time.monotonic()
    click(s.window, *RESET)
    s.watch.wait(PROBLEM, "OFF", since=since)
    check(json.loads(s.broker.retained(PROBLEM_ATTRIBUTES)).get("message") is None, "no message after Сброс")


@setup_test()
def sigterm_says_offline_and_remove_clears_everything(s):
    config_topic = next(t for _, t, _ in s.watch.messages if t.startswith("homeassistant/switch/"))
    # A hangup (the terminal it was started from closing) does not end it.
    hung_up = time.monotonic()
    s.bridge.send_signal(signal.SIGHUP)
    s.broker.publish(COMMAND, "ON")
    s.watch.wait(STATE, "ON", since=hung_up)
    check(s.bridge.poll() is None, "the bridge runs on after SIGHUP")
    since = time.monotonic()
    s.bridge.send_signal(signal.SIGTERM)
    check(s.bridge.wait(5) == 0, "a planned stop ends with 0")
    s.watch.wait(AVAILABILITY, "offline", since=since)
    check(s.program.proc.poll() is None and s.broker.retained(AVAILABILITY) == "offline",
          "offline from the bridge itself, with modemswitch running")
    code, out, err = s.run_bridge("--remove")
    check(code == 0 and "removed" in out, f"--remove: {code} {out!r} {err!r}")
    for topic in (config_topic, config_topic.replace("/switch/", "/binary_sensor/").replace("/config", "/problem/config"),
                  STATE, AVAILABILITY, PROBLEM, PROBLEM_ATTRIBUTES, "modemswitch/attributes"):
        check(s.broker.retained(topic, timeout=1) is None, f"{topic} is cleared")
    # The identity stays: started again, the same switch comes back.
    s.start_bridge()
    s.watch.wait(AVAILABILITY, "online", since=since)
    check(s.broker.retained(config_topic) is not None, "announced again under the same topic")


def bridge_folder(config_host, config_port, extra=""):
    """A folder with the bridge and the request tool, and mqtt.ini."""
    folder = tempfile.mkdtemp(prefix="mqtt-folder-")
    for binary in (TOOL, BRIDGE):
        shutil.copy2(binary, os.path.join(folder, os.path.basename(binary)))
    write_config(folder, config_host, config_port, extra=extra)
    return folder


def ends_within(proc, seconds):
    started = time.monotonic()
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise Failure("SIGTERM did not end the bridge in 5 s")
    took = time.monotonic() - started
    check(took < seconds, f"SIGTERM ended the bridge in {took:.2f} s (at most {seconds} s)")
    return proc.returncode


def no_namespace():
    """Why this machine cannot make a mount namespace for a test (None: it can)."""
    if os.geteuid() != 0:
        return "not root"
    if not shutil.which("unshare"):
        return "no unshare"
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True, text=True)
    return f"unshare --mount failed: {probe.stderr.strip()}" if probe.returncode != 0 else None


def in_namespace(binds, command):
    """command in a mount namespace of its own where each (source, target)
    of binds is bind-mounted; None when this machine cannot make one
    (no_namespace says why)."""
    if no_namespace():
        return None
    script = "set -e\n" + "".join(f'mount --bind "{src}" "{dst}"\n' for src, dst in binds) + 'exec "$@"\n'
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", *command]


def skipped(test, why):
    print(f"skipped: {test}: {why}", flush=True)


def sigterm_ends_a_stalled_connect_within_a_second():
    """A broker that accepts and never answers, and a name whose lookup
    never answers: the bridge ends within 1 s of SIGTERM all the same."""
    stall = Stall()
    folder = bridge_folder(HOST, stall.port)
    log = os.path.join(folder, "bridge.log")
    try:
        with open(log, "ab") as out:
            proc = subprocess.Popen([os.path.join(folder, "modemswitch-mqtt"), "--folder", folder], stdout=out,
                                    stderr=out, env=dict(os.environ, LANG="C"))
        wait_for(lambda: stall.accepted() > 0, 10, "the bridge to connect to the stalled broker")
        check(ends_within(proc, 1.0) == 0, "exit 0")
        # A resolver that never answers, in a namespace of the bridge's own:
        # no lookup leaves the machine.
        dns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            dns.bind(("127.0.0.1", 53))
        except OSError as e:
            skipped("sigterm_ends_a_stalled_connect_within_a_second, a hung name lookup",
                    f"port 53 on 127.0.0.1 cannot be had for a resolver that never answers: {e}")
            return
        asked = []
        threading.Thread(target=lambda: asked.append(dns.recvfrom(512)), daemon=True).start()
        resolv = os.path.join(folder, "resolv.conf")
        with open(resolv, "w") as f:
            f.write("nameserver 127.0.0.1\noptions timeout:30 attempts:5\n")
        write_config(folder, "broker.modemswitch-test.invalid", 1883)
        command = in_namespace([(resolv, "/etc/resolv.conf")],
                               [os.path.join(folder, "modemswitch-mqtt"), "--folder", folder])
        if command is None:
            skipped("sigterm_ends_a_stalled_connect_within_a_second, a hung name lookup",
                    f"no mount namespace for a resolv.conf of its own ({no_namespace()})")
            return
        with open(log, "ab") as out:
            proc = subprocess.Popen(command, stdout=out, stderr=out, env=dict(os.environ, LANG="C"))
        wait_for(lambda: asked, 10, "the bridge's name lookup")
        check(ends_within(proc, 1.0) == 0, "exit 0 during the lookup")
        dns.close()
    finally:
        stall.end()
        shutil.rmtree(folder, ignore_errors=True)


def a_broker_back_from_a_packet_dropping_outage_is_reached_at_once():
    """A broker whose host drops packets: every TCP connect hangs for
    minutes. Each attempt is given up at its deadline and the next dials
    afresh at once, so the bridge is back within seconds of the broker,
    however long the outage was."""
    drop = Backlogged()
    folder = bridge_folder(HOST, drop.port)
    log = os.path.join(folder, "bridge.log")
    broker = watch = proc = None
    try:
        with open(log, "ab") as out:
            proc = subprocess.Popen([os.path.join(folder, "modemswitch-mqtt"), "--folder", folder], stdout=out,
                                    stderr=out, env=dict(os.environ, LANG="C"))
        seen = set()
        def dialled(count):
            seen.update(drop.hanging())
            return len(seen) >= count
        wait_for(lambda: dialled(1), 10, "the bridge's first TCP connect")
        # Given up at 10 s, the next attempt 1 s later, the third 2 s after
        # its deadline: more than the given-up connects the bridge lets run.
        wait_for(lambda: dialled(3), 40, "fresh TCP connects beside the hanging ones")
        wait_for(lambda: len(drop.hanging()) <= 1, 5, "the given-up connects to be ended")
        drop.end()
        broker = Broker(port=drop.port)
        reachable = time.monotonic()
        watch = Watcher(broker, AVAILABILITY)
        # No modemswitch runs beside this bridge: its switch is "offline".
        watch.wait(AVAILABILITY, "offline", timeout=5 + 3)
        took = time.monotonic() - reachable
        check(took < 5 + 3, f"back {took:.1f} s after the broker listened")
        with open(log, encoding="utf-8", errors="replace") as f:
            text = f.read()
        check("did not answer in 10 s" in text and "connected to" in text, f"the log: {text}")
        check(ends_within(proc, 1.0) == 0, "a planned stop")
    finally:
        if proc and proc.poll() is None:
            stop_process(proc)
        if watch:
            watch.end()
        if broker:
            broker.end()
        drop.end()
        shutil.rmtree(folder, ignore_errors=True)


def two_machines_with_one_folder_path_give_two_entities():
    """Two machines whose users have the same name: the same folder path,
    even a folder copied from one to the other, and two entities that do
    not push each other off the broker."""
    broker = Broker()
    watch = Watcher(broker, "homeassistant/#", "+/availability")
    base = tempfile.mkdtemp(prefix="mqtt-machines-")
    same_path = os.path.join(base, "home", "ivan", ".config", "modemswitch")
    os.makedirs(same_path)
    procs = []
    try:
        folders = []
        for i in range(2):
            folder = bridge_folder(HOST, broker.port, extra=f"topic_prefix=lamp{i}\n")
            with open(os.path.join(folder, "machine-id"), "w") as f:
                f.write(f"{i}" * 32 + "\n")
            folders.append(folder)
        def start(i):
            command = in_namespace([(folders[i], same_path), (os.path.join(folders[i], "machine-id"), "/etc/machine-id")],
                                   [os.path.join(same_path, "modemswitch-mqtt"), "--folder", same_path])
            if command is None:
                return None
            out = open(os.path.join(folders[i], "bridge.log"), "ab")
            procs.append(subprocess.Popen(command, stdout=out, stderr=out, env=dict(os.environ, LANG="C")))
            out.close()
            return procs[-1]
        if start(0) is None:
            skipped("two_machines_with_one_folder_path_give_two_entities",
                    f"no mount namespace for a machine id of its own ({no_namespace()})")
            return
        wait_for(lambda: os.path.exists(os.path.join(folders[0], "mqtt-id.ini")), 10, "the first identity")
        # The second machine got a copy of the first one's folder.
        shutil.copy2(os.path.join(folders[0], "mqtt-id.ini"), os.path.join(folders[1], "mqtt-id.ini"))
        start(1)
        configs = lambda: {t for _, t, p in watch.messages if t.startswith("homeassistant/switch/") and p}
        wait_for(lambda: len(configs()) == 2, 10, "two switch records")
        ids = {json.loads(broker.retained(t))["unique_id"] for t in configs()}
        check(len(ids) == 2, f"two unique ids: {ids}")
        since = time.monotonic()
        time.sleep(3)  # a broker kicking one off would show within this
        for i, folder in enumerate(folders):
            with open(os.path.join(folder, "bridge.log"), encoding="utf-8", errors="replace") as f:
                text = f.read()
            check("lost the broker" not in text, f"bridge {i} stays connected: {text}")
        check(len([m for m in watch.messages if m[0] >= since and m[1].endswith("/availability")]) == 0,
              "availability does not flap")
    finally:
        for p in procs:
            stop_process(p)
        watch.end()
        broker.end()
        shutil.rmtree(base, ignore_errors=True)


def tls_with_a_client_certificate():
    """mosquitto's TLS listener that wants a client certificate, with
    certificates made by openssl for this run."""
    certs_dir = tempfile.mkdtemp(prefix="mqtt-certs-")
    certs = make_certificates(certs_dir)
    broker = Broker(certs=certs)
    folder = bridge_folder("localhost", broker.tls_port,
                           extra=f"cafile={certs['ca.pem']}\ncertfile={certs['client.pem']}\nkeyfile={certs['client.key']}\n")
    bridge = os.path.join(folder, "modemswitch-mqtt")
    def run(*args, env=None):
        r = subprocess.run([bridge, "--folder", folder, *args], capture_output=True, text=True, timeout=30,
                           env={**os.environ, "LANG": "C", **(env or {})})
        return r.returncode, r.stdout + r.stderr
    watch = Watcher(broker, "homeassistant/#")
    try:
        code, out = run("--check")
        check(code == 0 and f"connected to localhost:{broker.tls_port}" in out, f"mutual TLS: {code} {out}")
        proc = subprocess.Popen([bridge, "--folder", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: any(t.startswith("homeassistant/switch/") for _, t, _ in watch.messages), 10,
                 "the record through TLS")
        stop_process(proc)
        write_config(folder, "localhost", broker.tls_port, extra=f"cafile={certs['ca.pem']}\n")
        code, out = run("--check")
        check(code == 4, f"without the client certificate the broker says no: {code} {out}")
        # tls=yes without a cafile: the system's authorities, which do not
        # know this CA, unless OpenSSL is pointed at it.
        write_config(folder, "localhost", broker.tls_port,
                     extra=f"tls=yes\ncertfile={certs['client.pem']}\nkeyfile={certs['client.key']}\n")
        code, out = run("--check")
        check(code == 4, f"an unknown CA is not trusted: {code} {out}")
        code, out = run("--check", env={"SSL_CERT_FILE": certs["ca.pem"]})
        check(code == 0, f"the system's store, here the test CA: {code} {out}")
    finally:
        watch.end()
        broker.end()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(certs_dir, ignore_errors=True)


def a_broker_of_mqtt_311_only():
    """libmosquitto's MQTT 5 greeting is refused; the bridge speaks 3.1.1."""
    broker = Mqtt311Broker()
    folder = bridge_folder(HOST, broker.port)
    log = os.path.join(folder, "bridge.log")
    try:
        with open(log, "ab") as out:
            proc = subprocess.Popen([os.path.join(folder, "modemswitch-mqtt"), "--folder", folder], stdout=out,
                                    stderr=out, env=dict(os.environ, LANG="C"))
        wait_for(lambda: any(t == "modemswitch/availability" for t, _ in broker.published), 15,
                 "the availability through MQTT 3.1.1")
        check(broker.levels[:2] == [5, 4], f"MQTT 5 first, then 3.1.1: {broker.levels}")
        check("modemswitch/set" in broker.subscribed and "homeassistant/status" in broker.subscribed,
              f"the subscriptions: {broker.subscribed}")
        check(any(t.startswith("homeassistant/switch/") for t, _ in broker.published), "the discovery record")
        check(ends_within(proc, 1.0) == 0, "a planned stop")
        with open(log, encoding="utf-8", errors="replace") as f:
            text = f.read()
        check("connected to" in text and "(MQTT 3.1.1)" in text, f"the log says so: {text}")
    finally:
        broker.end()
        shutil.rmtree(folder, ignore_errors=True)


def a_refused_subscription_makes_the_switch_unavailable():
    """A broker whose access list refuses the bridge its command topic and
    says so in its SUBACK: logged, and the switch is offline instead of a
    switch that ignores every command. (mosquitto's acl_file grants every
    subscription and only withholds the messages, which no client can see;
    the stand-in answers as brokers that check subscriptions do.)"""
    broker = Mqtt311Broker(refuse=("modemswitch/set",))
    folder = bridge_folder(HOST, broker.port)
    log = os.path.join(folder, "bridge.log")
    # A program that holds the state file as a running modemswitch does.
    with open(os.path.join(folder, "lamp-state.txt"), "w") as f:
        f.write("lamp=off\nsince=2026-12-16T18:30:05+03:00\n")
    holder = subprocess.Popen([sys.executable, "-c",
                               "import fcntl,sys,time\n"
                               "f=open(sys.argv[1],'r+')\n"
                               "fcntl.flock(f,fcntl.LOCK_EX)\nfcntl.lockf(f,fcntl.LOCK_EX)\n"
                               "print('held',flush=True)\ntime.sleep(120)\n",
                               os.path.join(folder, "lamp-state.txt")], stdout=subprocess.PIPE, text=True)
    try:
        check(holder.stdout.readline().strip() == "held", "the state file is held")
        with open(log, "ab") as out:
            proc = subprocess.Popen([os.path.join(folder, "modemswitch-mqtt"), "--folder", folder], stdout=out,
                                    stderr=out, env=dict(os.environ, LANG="C"))
        availability = lambda: [p for t, p in broker.published if t == "modemswitch/availability"]
        wait_for(availability, 15, "the availability")
        with open(log, encoding="utf-8", errors="replace") as f:
            text = f.read()
        check("modemswitch is running" in text, f"the held file reads as running: {text}")
        check("refused the subscription to modemswitch/set" in text, f"the refusal is logged: {text}")
        check(availability() == ["offline"], f"the switch is unavailable: {availability()}")
        stop_process(proc)
    finally:
        holder.kill()
        holder.wait()
        broker.end()
        shutil.rmtree(folder, ignore_errors=True)


def fnv1a64(text):
    h = 14695981039346656037
    for b in text.encode():
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return f"{h:016x}"


def an_upgrade_keeps_the_entity_id():
    """A broker that holds the record a bridge before 1.1 announced for this
    folder (its id from the folder's path): the new bridge takes its entity
    id over and clears the old record, so Home Assistant frees the id."""
    broker = Broker()
    folder = bridge_folder(HOST, broker.port)
    legacy = "modemswitch_" + fnv1a64(os.path.realpath(folder))
    legacy_topic = f"homeassistant/switch/{legacy}/config"
    broker.publish(legacy_topic, json.dumps({"name": None, "unique_id": legacy, "object_id": legacy,
                                             "command_topic": COMMAND, "state_topic": STATE}), retain=True)
    watch = Watcher(broker, "homeassistant/#")
    proc = subprocess.Popen([os.path.join(folder, "modemswitch-mqtt"), "--folder", folder],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        configs = lambda: [(t, p) for _, t, p in watch.messages if t.startswith("homeassistant/switch/") and
                           t != legacy_topic and p]
        wait_for(configs, 15, "the new record")
        config = json.loads(configs()[-1][1])
        check(config.get("default_entity_id") == "switch." + legacy, f"the earlier entity id: {config}")
        check(config.get("unique_id") != legacy and "object_id" not in config, f"a new unique id: {config}")
        check(broker.retained(legacy_topic, timeout=1) is None, "the earlier record is cleared")
        with open(os.path.join(folder, "mqtt-id.ini")) as f:
            check(f"entity={legacy}" in f.read(), "the decision is kept in mqtt-id.ini")
    finally:
        stop_process(proc)
        watch.end()
        broker.end()
        shutil.rmtree(folder, ignore_errors=True)


def a_missing_mqtt_ini_is_optional():
    broker = Broker()
    folder = bridge_folder(HOST, broker.port)
    os.unlink(os.path.join(folder, "mqtt.ini"))
    try:
        r = subprocess.run([os.path.join(folder, "modemswitch-mqtt"), "--folder", folder, "--check", "-h", HOST,
                            "-p", str(broker.port)], capture_output=True, text=True, timeout=30)
        check(r.returncode == 0 and "connected to" in r.stdout, f"no mqtt.ini: {r.returncode} {r.stdout} {r.stderr}")
    finally:
        broker.end()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    display = Display()
    try:
        tests = [discovery_is_retained_json_and_on_off_reach_the_modem,
                 a_click_and_the_end_of_a_pulse_are_published,
                 a_restarted_broker_gets_everything_again,
                 without_modemswitch_offline_and_commands_write_nothing,
                 a_killed_bridge_leaves_its_last_will,
                 bad_payloads_are_ignored_and_logged,
                 credentials_are_checked,
                 bursts_end_as_their_last_command,
                 a_folder_that_goes_and_comes_back_is_followed,
                 a_hung_request_tool_is_killed_at_its_deadline,
                 a_port_error_shows_and_clears,
                 sigterm_says_offline_and_remove_clears_everything,
                 sigterm_ends_a_stalled_connect_within_a_second,
                 a_broker_back_from_a_packet_dropping_outage_is_reached_at_once,
                 two_machines_with_one_folder_path_give_two_entities,
                 tls_with_a_client_certificate,
                 a_broker_of_mqtt_311_only,
                 an_upgrade_keeps_the_entity_id,
                 a_refused_subscription_makes_the_switch_unavailable,
                 a_missing_mqtt_ini_is_optional]
        only = os.environ.get("MQTT_E2E_ONLY")
        if only:
            tests = [t for t in tests if only in t.__name__]
        code = run_tests(tests)
    finally:
        display.close()
    sys.exit(code)
