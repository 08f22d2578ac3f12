#!/bin/sh
# shellcheck disable=SC2317  # cleanup and the wait_for checks are called indirectly
# with-private-bus.sh [--no-logind] COMMAND [ARG...]
#
# Runs COMMAND against a private D-Bus bus that stands in for the system bus,
# with a mock of the login manager (python3-dbusmock's logind template) on it.
# A restart request made by COMMAND reaches the mock, which only writes it to
# its call log: the machine's own system bus is never contacted.
#
# COMMAND gets:
#   DBUS_SYSTEM_BUS_ADDRESS   the private bus (unix:path=<temp dir>/system_bus_socket)
#   MODEMSWITCH_PRIVATE_BUS   the path of that socket; the D-Bus tests refuse
#                             to run unless both agree
#   MODEMSWITCH_LOGIND_LOG    the mock's call log ("<time> Reboot False" per
#                             request); empty with --no-logind
# --no-logind leaves org.freedesktop.login1 without an owner, so every request
# gets an error back from the bus, as on a machine without logind.
# The exit status is COMMAND's; the bus, the mock and the temp dir are gone
# afterwards. Needs dbus-daemon, dbus-send and python3 with dbusmock
# (Debian: dbus-daemon, dbus-bin, python3-dbusmock).
#
# Trying reboottimer safely (build it first):
#   MODEMSWITCH_KEEP_LOG=/tmp/logind-calls.log xvfb-run -a \
#     tests/dbus/with-private-bus.sh timeout 8 ./build/reboottimer/reboottimer
#   cat /tmp/logind-calls.log
# Under Xvfb nobody can click or close the window, so `timeout` ends the
# program (exit status 124); the log copy then holds one "Reboot False",
# logged three seconds after the start. On a desktop, leave out xvfb-run and
# timeout: each click on the button logs one more "Reboot False", and closing
# the window ends the run. Never start reboottimer without this script: with
# no DBUS_SYSTEM_BUS_ADDRESS it asks the machine's login manager to reboot.

set -u

no_logind=0
if [ "${1-}" = "--no-logind" ]; then
  no_logind=1
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--no-logind] COMMAND [ARG...]" >&2
  exit 2
fi

# dbusmock may live only in the system's python (not in a python3 earlier
# on PATH).
python=${MODEMSWITCH_PYTHON-}
if [ -z "$python" ]; then
  for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import dbusmock' 2>/dev/null; then
      python=$candidate
      break
    fi
  done
fi
if [ -z "$python" ] && [ $no_logind -eq 0 ]; then
  echo "$0: no python3 with the dbusmock module (python3-dbusmock)" >&2
  exit 2
fi
for tool in dbus-daemon dbus-send; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool not found" >&2
    exit 2
  fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/private-bus.XXXXXX") || exit 2
socket=$dir/system_bus_socket
log=$dir/logind.log
daemon_pid=
mock_pid=
watch_pid=

cleanup() {
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null
  [ -n "$mock_pid" ] && kill "$mock_pid" 2>/dev/null && wait "$mock_pid" 2>/dev/null
  [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
  if [ -n "${MODEMSWITCH_KEEP_LOG-}" ] && [ -f "$log" ]; then
    cp "$log" "$MODEMSWITCH_KEEP_LOG"
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A bus that lets everybody own every name and send anything to anyone.
cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path=$socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF

dbus-daemon --config-file="$dir/bus.conf" --nofork --nosyslog --print-address=1 \
  >"$dir/address" 2>"$dir/daemon.out" </dev/null &
daemon_pid=$!

give_up() {
  echo "$0: $1" >&2
  [ -n "${2-}" ] && cat "$2" >&2
  exit 2
}

# Waits (up to about 10 s) until "$@" succeeds.
wait_for() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    if [ $tries -ge 100 ]; then
      return 1
    fi
    sleep 0.1
  done
}

bus_up() {
  kill -0 "$daemon_pid" 2>/dev/null || give_up "the private dbus-daemon ended" "$dir/daemon.out"
  [ -S "$socket" ] && [ -s "$dir/address" ]
}
wait_for bus_up || give_up "the private dbus-daemon did not start" "$dir/daemon.out"
address=unix:path=$socket

logind_owned() {
  dbus-send --bus="$address" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.login1 2>/dev/null | grep -q 'boolean true'
}

if [ $no_logind -eq 0 ]; then
  DBUS_SYSTEM_BUS_ADDRESS=$address "$python" -m dbusmock --system --template logind -l "$log" \
    >"$dir/mock.out" 2>&1 </dev/null &
  mock_pid=$!
  mock_up() {
    kill -0 "$mock_pid" 2>/dev/null || give_up "the logind mock ended:" "$dir/mock.out"
    logind_owned
  }
  wait_for mock_up || give_up "the logind mock did not take org.freedesktop.login1:" "$dir/mock.out"
  : >>"$log"
else
  log=
fi

# Should this script be killed outright, the bus and the mock go with it.
(
  while kill -0 $$ 2>/dev/null; do sleep 1; done
  kill $mock_pid $daemon_pid 2>/dev/null
  rm -rf "$dir"
) >/dev/null 2>&1 </dev/null &
watch_pid=$!

export DBUS_SYSTEM_BUS_ADDRESS="$address"
export MODEMSWITCH_PRIVATE_BUS="$socket"
export MODEMSWITCH_LOGIND_LOG="$log"

"$@"
status=$?
exit $status
