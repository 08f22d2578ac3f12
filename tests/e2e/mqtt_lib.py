"""A real mosquitto broker for the MQTT runs: started by the test on
127.0.0.1 on a free port, with a configuration file of its own (no system
service, nothing kept on disk), and mosquitto's own clients to talk to it."""

import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from e2e_lib import Failure, check, stop_process, wait_for

HOST = "127.0.0.1"


def free_port():
    with socket.socket() as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


def make_certificates(folder):
    """A certificate authority, a server certificate for localhost and
    127.0.0.1, and a client certificate, made with openssl into folder:
    ca.pem, server.pem, server.key, client.pem, client.key."""
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True, timeout=60)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=modemswitch test CA")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    for name, subject in (("server", "/CN=localhost"), ("client", "/CN=lamp")):
        run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", subject)
        extra = ["-extfile", "server.ext"] if name == "server" else []
        run("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", f"{name}.pem", "-days", "2", *extra)
    for name in ("ca.key", "server.key", "client.key"):
        os.chmod(os.path.join(folder, name), 0o600)
    return {n: os.path.join(folder, n) for n in ("ca.pem", "server.pem", "server.key", "client.pem", "client.key")}


class Broker:
    """mosquitto on 127.0.0.1; users maps user names to passwords (then no
    anonymous client is let in). With certs (make_certificates), a second
    listener speaks TLS on tls_port and wants a client certificate."""

    def __init__(self, users=None, certs=None, port=None):
        self.dir = tempfile.mkdtemp(prefix="mqtt-broker-")
        self.port = port or free_port()
        self.tls_port = free_port() if certs else None
        self.users = dict(users or {})
        # Started as root, mosquitto would become the user "mosquitto", who
        # cannot read this private folder: it stays the user who runs the test.
        conf = [f"user {pwd.getpwuid(os.geteuid()).pw_name}",
                f"listener {self.port} {HOST}", "persistence false", "log_dest stderr",
                "log_type error", "log_type warning"]
        if self.users:
            pwfile = os.path.join(self.dir, "passwords")
            open(pwfile, "w").close()
            os.chmod(pwfile, 0o600)
            for user, password in self.users.items():
                subprocess.run(["mosquitto_passwd", "-b", pwfile, user, password], check=True, timeout=20,
                               capture_output=True)
            conf += ["allow_anonymous false", f"password_file {pwfile}"]
        else:
            conf += ["allow_anonymous true"]
        if certs:
            conf += [f"listener {self.tls_port} {HOST}", f"cafile {certs['ca.pem']}",
                     f"certfile {certs['server.pem']}", f"keyfile {certs['server.key']}",
                     "require_certificate true"]
        self.conf = os.path.join(self.dir, "mosquitto.conf")
        with open(self.conf, "w") as f:
            f.write("\n".join(conf) + "\n")
        self.proc = None
        self.start()

    def start(self):
        self.log = open(os.path.join(self.dir, "broker.log"), "ab")
        self.proc = subprocess.Popen(["mosquitto", "-c", self.conf], stdout=self.log, stderr=self.log)
        wait_for(self.listening, 10, "the broker to listen")

    def listening(self):
        if self.proc.poll() is not None:
            raise Failure(f"mosquitto ended with code {self.proc.returncode}")
        try:
            with socket.create_connection((HOST, self.port), timeout=0.5):
                return True
        except OSError:
            return False

    def kill(self):
        """Dies as a crashed broker does: no goodbye to anybody."""
        self.proc.kill()
        self.proc.wait(10)
        self.log.close()

    def auth(self):
        if not self.users:
            return []
        user, password = next(iter(self.users.items()))
        return ["-u", user, "-P", password]

    def retained(self, topic, timeout=3):
        """The retained message of a topic (None when there is none)."""
        r = subprocess.run(["mosquitto_sub", "-h", HOST, "-p", str(self.port), *self.auth(), "-t", topic,
                            "--retained-only", "-C", "1", "-W", str(timeout)],
                           capture_output=True, text=True, timeout=timeout + 10)
        return r.stdout.rstrip("\n") if r.returncode == 0 and r.stdout else None

    def publish(self, topic, payload, retain=False):
        args = ["mosquitto_pub", "-h", HOST, "-p", str(self.port), *self.auth(), "-t", topic, "-q", "1"]
        args += ["-r"] if retain else []
        args += ["-m", payload] if payload is not None else ["-n"]
        subprocess.run(args, check=True, timeout=20, capture_output=True)

    def end(self):
        if self.proc and self.proc.poll() is None:
            stop_process(self.proc)
        if not self.log.closed:
            self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Watcher:
    """mosquitto_sub on some topics: every message (retained ones first) with
    the moment it arrived."""

    def __init__(self, broker, *topics):
        args = ["mosquitto_sub", "-h", HOST, "-p", str(broker.port), *broker.auth(), "-v", "-q", "1"]
        for t in topics:
            args += ["-t", t]
        self.messages = []
        self.lock = threading.Lock()
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.proc.stdout:
            topic, _, payload = line.rstrip("\n").partition(" ")
            with self.lock:
                self.messages.append((time.monotonic(), topic, payload))

    def seen(self, topic, payload, since=0.0):
        """The moment of the first message on topic with payload after since."""
        with self.lock:
            for when, t, p in self.messages:
                if when >= since and t == topic and p == payload:
                    return when
        return None

    def wait(self, topic, payload, since=0.0, timeout=10):
        return wait_for(lambda: self.seen(topic, payload, since), timeout, f"{payload!r} on {topic}", step=0.01)

    def payloads(self, topic, since=0.0):
        with self.lock:
            return [p for when, t, p in self.messages if t == topic and when >= since]

    def end(self):
        stop_process(self.proc)


class _Server:
    """A TCP server on 127.0.0.1, a free port, each connection served on a
    thread of its own by _serve."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind((HOST, 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                c, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(c,), daemon=True).start()

    def end(self):
        self.sock.close()


class Stall(_Server):
    """A server on 127.0.0.1 that accepts connections and never says a
    word: a broker that hangs."""

    def __init__(self):
        self.conns = []
        super().__init__()

    def _serve(self, c):
        self.conns.append(c)

    def accepted(self):
        return len(self.conns)

    def end(self):
        super().end()
        for c in self.conns:
            c.close()


class Backlogged:
    """A port on 127.0.0.1 whose listener never accepts and whose queue is
    full: the kernel drops every further SYN there, as a host that drops
    packets does, and a TCP connect to it hangs for minutes."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind((HOST, 0))
        self.sock.listen(0)
        self.port = self.sock.getsockname()[1]
        self.fill = []
        for _ in range(3):
            c = socket.socket()
            c.setblocking(False)
            c.connect_ex((HOST, self.port))
            self.fill.append(c)
        self.own = {c.getsockname()[1] for c in self.fill}
        wait_for(lambda: self._hanging() & self.own, 5, "the listener's queue to be full")

    def _hanging(self):
        """The local ports of the TCP connects to the port still waiting
        for an answer (SYN_SENT)."""
        ports = set()
        with open("/proc/net/tcp") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[2] == f"0100007F:{self.port:04X}" and fields[3] == "02":
                    ports.add(int(fields[1].split(":")[1], 16))
        return ports

    def hanging(self):
        """The hanging connects of others (the bridge's)."""
        return self._hanging() - self.own

    def end(self):
        for c in self.fill:
            c.close()
        self.sock.close()


class Mqtt311Broker(_Server):
    """A broker of MQTT 3.1.1 only, as older ones are, on 127.0.0.1: it
    answers a newer greeting with 3.1.1's "unacceptable protocol version"
    and closes; in 3.1.1 it grants subscriptions (but those named in
    refuse, as a broker's access list does), acknowledges QoS 1 and records
    what is published to it (no delivery: one client is enough)."""

    def __init__(self, refuse=()):
        self.refuse = set(refuse)
        self.levels = []     # the protocol level of each CONNECT
        self.subscribed = []
        self.published = []  # (topic, payload)
        self.lock = threading.Lock()
        super().__init__()

    @staticmethod
    def _packet(c):
        head = c.recv(1)
        if not head:
            return None, None
        length, mult = 0, 1
        while True:
            b = c.recv(1)
            if not b:
                return None, None
            length += (b[0] & 127) * mult
            mult *= 128
            if not b[0] & 128:
                break
        data = b""
        while len(data) < length:
            chunk = c.recv(length - len(data))
            if not chunk:
                return None, None
            data += chunk
        return head[0], data

    def _serve(self, c):
        with c:
            while True:
                try:
                    kind, data = self._packet(c)
                except OSError:
                    return
                if kind is None:
                    return
                if kind >> 4 == 1:  # CONNECT: "\0\4MQTT", then the level
                    with self.lock:
                        self.levels.append(data[6])
                    if data[6] != 4:
                        c.sendall(bytes([0x20, 2, 0, 1]))
                        return
                    c.sendall(bytes([0x20, 2, 0, 0]))
                elif kind >> 4 == 8:  # SUBSCRIBE
                    i, granted = 2, []
                    while i < len(data):
                        length = int.from_bytes(data[i:i + 2], "big")
                        topic = data[i + 2:i + 2 + length].decode()
                        with self.lock:
                            self.subscribed.append(topic)
                        granted.append(0x80 if topic in self.refuse else 1)
                        i += 2 + length + 1
                    c.sendall(bytes([0x90, 2 + len(granted)]) + data[:2] + bytes(granted))
                elif kind >> 4 == 3:  # PUBLISH
                    length = int.from_bytes(data[:2], "big")
                    qos = (kind >> 1) & 3
                    payload = data[2 + length + (2 if qos else 0):]
                    with self.lock:
                        self.published.append((data[2:2 + length].decode(), payload.decode(errors="replace")))
                    if qos == 1:
                        c.sendall(bytes([0x40, 2]) + data[2 + length:4 + length])
                elif kind >> 4 == 12:  # PINGREQ
                    c.sendall(bytes([0xD0, 0]))
                elif kind >> 4 == 14:  # DISCONNECT
                    return


def write_config(folder, host, port, mode=0o600, extra=""):
    """Writes mqtt.ini into folder."""
    path = os.path.join(folder, "mqtt.ini")
    with open(path, "w") as f:
        f.write(f"[mqtt]\nhost={host}\nport={port}\n{extra}")
    os.chmod(path, mode)
    return path


__all__ = ["Backlogged", "Broker", "Mqtt311Broker", "Stall", "Watcher", "HOST", "free_port", "make_certificates", "write_config"]
