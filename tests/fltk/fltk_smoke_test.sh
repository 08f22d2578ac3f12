#!/usr/bin/env bash
# Drives the FLTK smoke program on a private Xvfb display with xdotool and
# checks what it reports on stdout: typing, clicks, keyboard focus
# navigation, activation, close requests, the tooltip, the message box and
# the drift of a window timer.
#
# usage: fltk_smoke_test.sh <fltk_smoke> <fltk_close_request> [screenshot folder]
set -uo pipefail

smoke=$1
close_request=$2
work=$(mktemp -d)
shots=${3:-$work}
mkdir -p "$shots"
failures=0
# Sanitizer builds: the font libraries keep their caches to the end.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(dirname "$0")/lsan.supp}
app=""
xvfb=""

cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# A display of its own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

out="$work/out"

# Runs the command until it succeeds, for at most 10 s; its status.
wait_until() {
  local deadline=$((SECONDS + 10))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
has_line() { grep -qx -- "$1" "$out"; }
has_lines() { [ "$(grep -cx -- "$1" "$out")" -ge "$2" ]; }
# Waits until the program's output has a line matching the pattern.
expect_line() {
  local pattern=$1 what=$2
  if wait_until has_line "$pattern"; then pass "$what"; return 0; fi
  fail "$what (no line '$pattern')"
  return 1
}
# Waits until the pattern has matched n lines.
expect_count() {
  local pattern=$1 n=$2 what=$3
  if wait_until has_lines "$pattern" "$n"; then pass "$what"; return 0; fi
  fail "$what (fewer than $n lines '$pattern')"
  return 1
}
# A shown window holds its drawing: until the program has drawn it, it is
# one flat colour (black on Xvfb), and the program copies its whole drawing
# at once from a back buffer.
painted() {
  local colours
  colours=$(import -window "$1" ppm:- 2>/dev/null | convert - -format %k info: 2>/dev/null)
  [ "${colours:-0}" -ge 3 ]
}
wait_painted() {
  wait_until painted "$1" || fail "$2 is not painted"
}
refute_line() {
  local pattern=$1 what=$2
  sleep 0.3
  if grep -qx -- "$pattern" "$out"; then fail "$what (unexpected '$pattern')"; else pass "$what"; fi
}
# Pixels of one colour (hex RRGGBB) in a region of a screenshot.
count_colour() {
  convert "$1" -crop "$2" +repage -format %c histogram:info:- 2>/dev/null |
    awk -v c="#$3" 'toupper($0) ~ toupper(c) { gsub(":", "", $1); n += $1 } END { print n + 0 }'
}

# ---- a window timer over three seconds -------------------------------------
"$smoke" --timer-check --exit-after 10 >"$out" 2>"$work/err"
summary=$(grep '^timer ' "$out")
echo "$summary"
ticks=$(sed -n 's/.*ticks=\([0-9]*\).*/\1/p' <<<"$summary")
worst=$(sed -n 's/.*max_offset_ms=\([0-9.]*\).*/\1/p' <<<"$summary")
[ "${ticks:-0}" = 30 ] && pass "30 ticks of a 100 ms timer" || fail "timer ticks: ${ticks:-none}"
# Drift-free: every tick within a loose bound of its grid point, and the late
# ticks no later than the early ones (a drifting timer falls behind steadily).
awk -v w="${worst:-999}" 'BEGIN { exit !(w < 40) }' && pass "ticks stay on their grid (worst ${worst} ms)" ||
  fail "a tick ${worst} ms off its grid"
drift=$(awk '$1 == "tick" && $2 <= 10 { a += $3 } $1 == "tick" && $2 > 20 { b += $3 } END { printf "%.2f", (b - a) / 10 }' "$out")
awk -v d="$drift" 'BEGIN { exit !(d < 10) }' && pass "no drift (last ten vs first ten: ${drift} ms)" ||
  fail "the timer drifts (${drift} ms over 2 s)"

# ---- a timer whose ticks take 40 ms each -----------------------------------
# The time one timer's callback takes must not push back the ticks of another
# timer that fall due after it, nor the first tick of a timer the callback
# starts. (On FLTK 1.3's own timeouts both came 40 ms or more late.) The
# bound is loose: the machine may be busy.
"$smoke" --slow-tick-check --exit-after 10 >"$out" 2>"$work/err"
summary=$(grep '^slow ' "$out")
echo "$summary"
median=$(sed -n 's/.*quick_median_offset_ms=\([-0-9.]*\).*/\1/p' <<<"$summary")
chained=$(sed -n 's/.*chained_offset_ms=\([-0-9.]*\).*/\1/p' <<<"$summary")
awk -v m="${median:-999}" 'BEGIN { exit !(m < 20) }' &&
  pass "ticks due after a slow tick come on time (median ${median} ms late)" ||
  fail "ticks due after a slow tick come ${median:-?} ms late"
awk -v c="${chained:-999}" 'BEGIN { exit !(c >= -2 && c < 20) }' &&
  pass "a timer started in a slow tick counts from that tick (${chained} ms late)" ||
  fail "a timer started in a slow tick comes ${chained:-?} ms late"

# ---- the message box --------------------------------------------------------
"$smoke" --message --exit-after 20 >"$out" 2>"$work/err" &
app=$!
box=$(xdotool search --sync --onlyvisible --name '^SchemeKit Info$' | head -1)
[ -n "$box" ] && wait_painted "$box" "the message box"
import -window root "$shots/fltk_message.png"
xdotool key --clearmodifiers Return
for _ in $(seq 60); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
wait "$app"
status=$?
app=""
[ -n "$box" ] && pass "the message box appears titled SchemeKit Info" || fail "no message box"
grep -qx 'message done' "$out" && [ "$status" = 0 ] && pass "Enter dismisses it and the program ends with 0" ||
  fail "message box: status $status, output: $(cat "$out")"

# ---- controls and widgets that go in either order -----------------------------
# A window's widgets go with it while its controls live on; an edit box and
# a button destroyed from inside their own callbacks (typing, a click).
"$smoke" --lifetimes --exit-after 20 >"$out" 2>"$work/err" &
app=$!
expect_line 'orphans ok' "controls outlive their window's widgets and keep their texts"
expect_line 'ready' "the window whose controls destroy themselves is up"
lifetimes=$(xdotool search --sync --onlyvisible --name '^lifetimes$' | head -1)
wait_painted "$lifetimes" "the window whose controls destroy themselves"
xdotool mousemove 70 25 click 1
xdotool type --delay 80 '1'
expect_line 'edit gone' "an edit box destroyed by its own change"
xdotool mousemove 70 75 click 1
expect_line 'button gone' "a button destroyed by its own click"
for _ in $(seq 60); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
wait "$app"
status=$?
app=""
[ "$status" = 0 ] && pass "the program ends with 0 after both" || fail "lifetimes: status $status, output: $(cat "$out")"

# ---- the edge of an edit box --------------------------------------------------
# Edge 0, and Edge 2 (an edit box's default), is the sunken client edge of
# Windows; Edge 1 is no edge at all: the box's own colour (white) reaches its
# border, and the window's button face begins right outside it.
"$smoke" --edges --exit-after 20 >"$out" 2>"$work/err" &
app=$!
expect_line 'ready' "the window with the three edit boxes is up"
edges=$(xdotool search --sync --onlyvisible --name '^edges$' | head -1)
wait_painted "$edges" "the window with the three edit boxes"
import -window root -crop 320x60+0+0 "PNG24:$shots/fltk_edit_edges.png"  # RGB even when all grey
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null
app=""
# top, top inner, left, left inner, bottom, bottom inner, right, right inner,
# and the window right above the box
edge_pixels() {
  local x=$1 y=10 format=""
  for spot in $((x + 40)),$y $((x + 40)),$((y + 1)) $x,$((y + 15)) $((x + 1)),$((y + 15)) \
    $((x + 40)),$((y + 29)) $((x + 40)),$((y + 28)) $((x + 79)),$((y + 15)) $((x + 78)),$((y + 15)) \
    $((x + 40)),$((y - 1)); do
    format="$format %[pixel:p{$spot}]"
  done
  convert "$shots/fltk_edit_edges.png" -format "$format" info: | sed 's/, */,/g; s/^ *//'
}
sunken="srgb(160,160,160) srgb(105,105,105) srgb(160,160,160) srgb(105,105,105)"
sunken="$sunken srgb(255,255,255) srgb(227,227,227) srgb(255,255,255) srgb(227,227,227) srgb(240,240,240)"
flat="srgb(255,255,255) srgb(255,255,255) srgb(255,255,255) srgb(255,255,255)"
flat="$flat srgb(255,255,255) srgb(255,255,255) srgb(255,255,255) srgb(255,255,255) srgb(240,240,240)"
for case in "0 10 sunken" "1 110 flat" "2 210 sunken"; do
  read -r edge x look <<<"$case"
  got=$(edge_pixels "$x")
  [ "$got" = "${!look}" ] && pass "an edit box with Edge $edge is drawn $look" ||
    fail "edit box with Edge $edge, expected $look: $got"
done

# ---- the two windows ------------------------------------------------------------
"$smoke" --exit-after 60 >"$out" 2>"$work/err" &
app=$!
main=$(xdotool search --sync --onlyvisible --name '^tarvik' | head -1)
expect_line 'ready' "the main window is up"
geometry=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x "," y }')
[ "$geometry" = "0,0" ] && pass "the main window sits at 0,0" || fail "the main window is at $geometry"
expect_line 'activate main' "the main window is active"

# An edit box with Edge 0 has the sunken client edge of Windows: two rows
# and columns, the darker ones on the top and left, light ones on the
# bottom and right (the port box: 55 x 30 at 400,30).
wait_painted "$main" "the main window"
import -window root -crop 660x300+0+0 "$shots/fltk_edit_edge.png"
edge=""
for spot in 420,30 420,31 400,45 401,45 420,59 420,58 454,45 453,45; do
  edge="$edge $(convert "$shots/fltk_edit_edge.png" -format "%[pixel:p{$spot}]" info: | tr -d ' ')"
done
expected=" srgb(160,160,160) srgb(105,105,105) srgb(160,160,160) srgb(105,105,105)"
expected="$expected srgb(255,255,255) srgb(227,227,227) srgb(255,255,255) srgb(227,227,227)"
[ "$edge" = "$expected" ] && pass "the Edge 0 edit box is drawn with the sunken edge" ||
  fail "edit box edge (top, top inner, left, left inner, bottom, bottom inner, right, right inner):$edge"

# Typing into the port box: every character is one change with the whole text.
xdotool mousemove 427 45 click 1
sleep 0.2
xdotool type --delay 80 '12'
expect_line 'change PortEdit 1' "first typed character reported"
expect_line 'change PortEdit 12' "second typed character reported with the whole text"
xdotool key BackSpace
expect_line 'change PortEdit 1' "a deleted character is a change too"
# Left moves the caret, not the focus.
xdotool key Left
xdotool type '3'
expect_line 'change PortEdit 31' "Left moves the caret inside the edit box"
# Enter and keypad Enter do nothing: the next digit still lands in the box,
# where the caret was, and nothing is clicked.
xdotool key Return
xdotool type '4'
expect_line 'change PortEdit 341' "Enter leaves the focus in the edit box"
xdotool key KP_Enter
xdotool type '5'
expect_line 'change PortEdit 3451' "keypad Enter leaves the focus in the edit box"
refute_line 'click .*' "Enter in an edit box clicks nothing"

# Tab: port box -> About button (creation order); Space presses it.
xdotool key Tab
xdotool key space
expect_line 'click AboutButton' "Tab moves to the next control, Space clicks it"
expect_line 'activate about' "the About window comes up active"
about=$(xdotool search --onlyvisible --class fltk_smoke | grep -vx "$main" | head -1)
[ -n "$about" ] && wait_painted "$about" "the About window"
import -window root "$shots/fltk_both_windows.png"

[ -n "$about" ] && name=$(xprop -id "$about" _NET_WM_NAME) && grep -q '"О программе"' <<<"$name" ||
  fail "the second window is not the About window: ${name:-none}"
if [ -n "$about" ]; then
  pass "the About window is shown"
  # The About window's title bar icon is the owner's (it has none of its own).
  icon=$(xprop -id "$about" _NET_WM_ICON | head -c 200)
  grep -q 'Icon (150 x 150)' <<<"$icon" && pass "the About window carries the owner's icon" || fail "About icon: $icon"
  "$close_request" "$about"
  expect_line 'close about' "the close box asks the element"
  expect_count 'activate main' 2 "closing the About window re-activates the main window"
else
  fail "the About window is not shown"
fi

# Escape does not close a window.
xdotool key Escape
refute_line 'close main' "Escape does not close the main window"

# The switch button: caption, lamp and the red status line change.
xdotool mousemove 430 235 click 1
expect_line 'click SwitchButton' "a mouse click on the switch button"
# The click's redraw: the lamp lit and the red text, or the deadline.
main_on() {
  import -window root -crop 660x300+0+0 "$shots/fltk_main_on.png"
  [ "$(count_colour "$shots/fltk_main_on.png" 35x35+525+215 FF0000)" -gt 300 ] &&
    [ "$(count_colour "$shots/fltk_main_on.png" 589x54+10+140 FF0000)" -gt 200 ]
}
wait_until main_on
lamp_red=$(count_colour "$shots/fltk_main_on.png" 35x35+525+215 FF0000)
[ "$lamp_red" -gt 300 ] && pass "the lamp is lit ($lamp_red red pixels)" || fail "lamp not lit ($lamp_red red pixels)"
status_red=$(count_colour "$shots/fltk_main_on.png" 589x54+10+140 FF0000)
[ "$status_red" -gt 200 ] && pass "the status line shows red text" || fail "no red status text ($status_red)"

# The reset button sets the duration box by program: no change reported.
xdotool mousemove 277 235 click 1
expect_line 'click ResetButton' "a mouse click on the reset button"
expect_line 'text DurationEdit 7' "SetText changes the text"
refute_line 'change DurationEdit.*' "SetText reports no change"

# Arrows on a button: Right from the last control wraps to the first.
xdotool key Right
xdotool key space
expect_count 'click SwitchButton' 2 "Right on the last button wraps to the first"
# Up in an edit box moves to the previous control (port box -> switch button).
xdotool mousemove 427 45 click 1
xdotool key Up
xdotool key space
expect_count 'click SwitchButton' 3 "Up in an edit box moves to the previous control"
xdotool mousemove 427 45 click 1
xdotool key shift+Tab
xdotool key space
expect_count 'click SwitchButton' 4 "Shift+Tab moves to the previous control"

# The tooltip: after half a second of rest, on one line.
xdotool mousemove 300 160
sleep 0.3
xdotool mousemove 427 105
# The tooltip window, or the deadline.
tooltip_shown() {
  import -window root "$shots/fltk_tooltip.png"
  [ "$(count_colour "$shots/fltk_tooltip.png" 500x16+430+128 FFFFE1)" -gt 2000 ]
}
wait_until tooltip_shown
tip=$(count_colour "$shots/fltk_tooltip.png" 500x16+430+128 FFFFE1)
below=$(count_colour "$shots/fltk_tooltip.png" 500x16+430+150 FFFFE1)
[ "$tip" -gt 2000 ] && pass "the tooltip shows ($tip px)" || fail "no tooltip ($tip px)"
[ "$below" -lt 50 ] && pass "the tooltip is one line" || fail "the tooltip wraps ($below px below)"

# The close box of the main window ends the program.
"$close_request" "$main"
expect_line 'close main' "the main window's close box asks the element"
for _ in $(seq 60); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
wait "$app"
status=$?
app=""
[ "$status" = 0 ] && pass "the program ends with 0" || fail "exit status $status"

if [ -s "$work/err" ]; then
  echo "--- stderr of the smoke program:"
  cat "$work/err"
fi
echo "$failures failure(s)"
[ "$failures" = 0 ]
