#!/usr/bin/env bash
# Checks the release files that scripts/release.sh put into dist/:
#   lintian      no errors and no warnings on any package, arm64 and armhf
#                too (every tag is printed)
#   contents     each package holds exactly its program, desktop entry,
#                icons, metainfo, manual page(s), copyright and changelog
#   desktop      desktop-file-validate, appstreamcli validate --no-net and
#                validate-tree (entry, metainfo and icons agree)
#   man          the manual pages format without a warning, their sections
#                come in the usual order, device names print as written
#   installed    the packaged modemswitch, unpacked into a temporary root,
#                keeps its files in ~/.config/modemswitch (tests/e2e/package_e2e.py)
#   service      modemswitchd's package: the service, its user unit and the
#                request tool, no desktop library among its dependencies; the
#                modemswitch package holds the same files and provides,
#                conflicts with and replaces it; unpacked, the service and the
#                tool meet in ~/.config/modemswitch (check_service_package.py)
#   mqtt         modemswitch-mqtt's own package: its files, its dependency on
#                modemswitchd, its user unit, and the bridge, unpacked with the
#                modemswitchd package alone, reading
#                ~/.config/modemswitch/mqtt.ini (check_mqtt_package.py)
#   web          modemswitch-web's own package: its files, its dependency on
#                modemswitchd, its user units ordered after modemswitchd's,
#                its manual pages
#   arm64 armhf  modemswitchd and modemswitch-mqtt for each: the amd64
#                packages' files built for that architecture, its own library
#                packages as dependencies, no lintian warning, and the unpacked
#                programs run under qemu-user (check_cross_packages.py)
#   windows      the zip: both stripped .exe files with their version
#                information and manifest, the Russian guide, the wiring
#                drawings; the setup: 64-bit, its version information, icon
#                and manifest (run as invoker)
#   guides       README.md and README.ru.md: every picture they name exists,
#                their contents list every section, their mqtt.ini sample
#                reads with the project's INI code to the values it shows;
#                no packaged manual page breaks a marked command or path or
#                starts a line with an em dash at any width from 50 to 80
#                columns; no placeholder address, and the packages' home
#                address in every guide (check_guide.py)
#   home         the packages' Homepage, the metainfo's <url> and screenshots
#                name the build's home address (MODEMSWITCH_HOME_URL), or are
#                left out while it is empty
#   checksums    SHA256SUMS matches
# Usage: check_release.sh <plain build dir>   (for the virtual modem, the
# window-closing helper of the end-to-end tests and tests/release/ini_value)
# Exit codes: 0 passed, 1 failed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dist="$root/dist"
version=$(sed -n 's/^project(modemswitch VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
# The home address the packages were built with (empty: none).
home_url=$(sed -n 's/^MODEMSWITCH_HOME_URL:STRING=//p' "$root/build-deb/CMakeCache.txt" 2>/dev/null)
id_prefix=$(sed -n 's/^set(APP_ID_PREFIX "\(.*\)")/\1/p' "$root/packaging/CMakeLists.txt")
status=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

section() { printf '\n== %s\n' "$*"; }
fail() { echo "FAIL: $*"; status=1; }
ok() { echo "ok: $*"; }

debs=("$dist/modemswitch_${version}_amd64.deb" "$dist/reboottimer_${version}_amd64.deb")
zip="$dist/modemswitch-$version-windows.zip"
setup="$dist/modemswitch-$version-setup.exe"
for f in "${debs[@]}" "$zip" "$setup" "$dist/SHA256SUMS"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing (run scripts/release.sh)"; exit 1; }
done
# The MQTT bridge's package, made wherever libmosquitto is installed.
mqtt_deb="$dist/modemswitch-mqtt_${version}_amd64.deb"
# The service without a window.
service_deb="$dist/modemswitchd_${version}_amd64.deb"
[ -f "$service_deb" ] || { echo "FAIL: $service_deb is missing (run scripts/release.sh)"; exit 1; }
all_debs=("${debs[@]}" "$service_deb")
[ -f "$mqtt_deb" ] && all_debs+=("$mqtt_deb")
# The web page's package, made wherever libmicrohttpd is installed.
web_deb="$dist/modemswitch-web_${version}_amd64.deb"
[ -f "$web_deb" ] && all_debs+=("$web_deb")
service_files=(usr/bin/modemswitchd usr/lib/systemd/user/modemswitchd.service usr/lib/systemd/user/modemswitchd@.service
               usr/share/man/man1/modemswitchd.1.gz usr/share/man/ru/man1/modemswitchd.1.gz)
request_files=(usr/bin/modemswitch-request usr/share/man/man1/modemswitch-request.1.gz
               usr/share/man/ru/man1/modemswitch-request.1.gz)

# The packages for arm64 and armhf (check_cross_packages.py below).
mapfile -t cross_debs < <(ls -- "$dist"/*_arm64.deb "$dist"/*_armhf.deb 2>/dev/null)

section lintian
# Errors and warnings fail; notes are listed (README.md says why each stays).
# lintian's own exit code, not the filter's behind it.
lintian --display-info --fail-on error,warning "${all_debs[@]}" "${cross_debs[@]}" >"$tmp/lintian.raw" 2>&1
lintian_status=$?
grep -v 'running with root privileges' "$tmp/lintian.raw" | tee "$tmp/lintian.txt"
if [ "$lintian_status" -eq 0 ]; then
  ok "lintian on ${#all_debs[@]} + ${#cross_debs[@]} packages: no errors, no warnings ($(grep -c '^I:' "$tmp/lintian.txt") notes)"
else
  fail "lintian reports errors or warnings (exit code $lintian_status)"
fi

section contents
for deb in "${debs[@]}"; do
  pkg=$(dpkg-deb -f "$deb" Package)
  id="$id_prefix.$pkg"
  expected=(
    "usr/bin/$pkg"
    "usr/share/applications/$id.desktop"
    "usr/share/doc/$pkg/changelog.gz"
    "usr/share/doc/$pkg/copyright"
    "usr/share/icons/hicolor/16x16/apps/$id.png"
    "usr/share/icons/hicolor/32x32/apps/$id.png"
    "usr/share/icons/hicolor/128x128/apps/$id.png"
    "usr/share/icons/hicolor/256x256/apps/$id.png"
    "usr/share/icons/hicolor/scalable/apps/$id.svg"
    "usr/share/man/man1/$pkg.1.gz"
    "usr/share/man/ru/man1/$pkg.1.gz"
    "usr/share/metainfo/$id.metainfo.xml"
  )
  listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||; s|/$||' | grep -v '^$' | sort)
  # modemswitch holds the whole of modemswitchd: the service, its unit and
  # the request tool.
  if [ "$pkg" = modemswitch ]; then
    expected+=("${service_files[@]}" "${request_files[@]}")
  fi
  # Every expected file and the folders above them; nothing else.
  want=$(for f in "${expected[@]}"; do
           d=$f
           while [ "$d" != . ]; do echo "$d"; d=$(dirname "$d"); done
         done | sort -u)
  if [ "$listing" = "$want" ]; then
    ok "$pkg: exactly its ${#expected[@]} files"
  else
    fail "$pkg: contents differ (< in the package, > expected)"
    diff <(echo "$listing") <(echo "$want") | grep '^[<>]'
  fi
  dpkg-deb -x "$deb" "$tmp/$pkg"
  for size in 16 32 128 256; do
    got=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' \
          "$tmp/$pkg/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
    [ "$got" = "${size}x${size}" ] || fail "$pkg: the ${size}x${size} icon is $got"
  done
done

section "the service's package"
listing=$(dpkg-deb -c "$service_deb" | awk '{print $6}' | sed 's|^\./||; s|/$||' | grep -v '^$' | sort)
expected=("${service_files[@]}" "${request_files[@]}" usr/share/doc/modemswitchd/changelog.gz
          usr/share/doc/modemswitchd/copyright)
want=$(for f in "${expected[@]}"; do
         d=$f
         while [ "$d" != . ]; do echo "$d"; d=$(dirname "$d"); done
       done | sort -u)
if [ "$listing" = "$want" ]; then
  ok "modemswitchd: exactly its ${#expected[@]} files"
else
  fail "modemswitchd: contents differ (< in the package, > expected)"
  diff <(echo "$listing") <(echo "$want") | grep '^[<>]'
fi
depends=$(dpkg-deb -f "$service_deb" Depends)
if grep -qiE 'fltk|libx|xcb|libgl|libsystemd' <<<"$depends"; then
  fail "modemswitchd depends on a desktop library: $depends"
else
  ok "modemswitchd needs no desktop library: $depends"
fi
for field in Provides Conflicts Replaces; do
  value=$(dpkg-deb -f "${debs[0]}" "$field")
  case $field in Provides) want_value="modemswitchd (= $version)" ;; *) want_value=modemswitchd ;; esac
  [ "$value" = "$want_value" ] && ok "modemswitch $field: $value" || fail "modemswitch $field is '$value', not '$want_value'"
done
dpkg-deb -x "$service_deb" "$tmp/modemswitchd"
for unit in modemswitchd.service modemswitchd@.service; do
  if out=$(systemd-analyze verify "$tmp/modemswitchd/usr/lib/systemd/user/$unit" 2>&1 |
           grep -v -e 'usr/bin/modemswitchd is not executable' -e "man modemswitchd(1)"); [ -z "$out" ]; then
    ok "systemd-analyze verify $unit"
  else
    fail "systemd-analyze verify $unit: $out"
  fi
  cmp -s "$tmp/modemswitchd/usr/lib/systemd/user/$unit" "$tmp/modemswitch/usr/lib/systemd/user/$unit" ||
    fail "the two packages hold different $unit units"
done
for pkg in modemswitchd modemswitch; do
  deb=$service_deb
  [ "$pkg" = modemswitch ] && deb=${debs[0]}
  dpkg-deb -I "$deb" prerm | grep -q "deb-systemd-invoke --user stop modemswitchd.service 'modemswitchd@\*.service'" &&
    ok "$pkg: prerm stops the running user services" || fail "$pkg: no prerm that stops the user services"
done
python3 "$here/check_service_package.py" "$service_deb" || fail "the packaged modemswitchd"

section "desktop entries and metainfo"
for pkg in modemswitch reboottimer; do
  id="$id_prefix.$pkg"
  if out=$(desktop-file-validate "$tmp/$pkg/usr/share/applications/$id.desktop" 2>&1) && [ -z "$out" ]; then
    ok "desktop-file-validate $id.desktop"
  else
    fail "desktop-file-validate $id.desktop: $out"
  fi
  if out=$(appstreamcli validate --no-net "$tmp/$pkg/usr/share/metainfo/$id.metainfo.xml" 2>&1); then
    ok "appstreamcli validate --no-net $id.metainfo.xml"
  else
    fail "appstreamcli validate --no-net $id.metainfo.xml: $out"
  fi
  if out=$(appstreamcli validate-tree --no-net "$tmp/$pkg" 2>&1); then
    ok "appstreamcli validate-tree --no-net ($pkg)"
  else
    fail "appstreamcli validate-tree --no-net ($pkg): $out"
  fi
  exec_line=$(sed -n 's/^Exec=//p' "$tmp/$pkg/usr/share/applications/$id.desktop")
  [ -x "$tmp/$pkg/usr/bin/${exec_line%% *}" ] || fail "$pkg: Exec=$exec_line is not in the package"
  # The windows' WM_CLASS is the program's name with a capital first letter
  # (modemswitch -> Modemswitch); a dock groups them under the launcher only
  # when StartupWMClass says the same.
  program=${exec_line%% *}
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$tmp/$pkg/usr/share/applications/$id.desktop")
  [ "$wm_class" = "${program^}" ] ||
    fail "$pkg: StartupWMClass=$wm_class, but its windows' class is ${program^}"
done
grep -qx 'Categories=System;' "$tmp/reboottimer/usr/share/applications/$id_prefix.reboottimer.desktop" ||
  fail "reboottimer's entry is not with the system tools"
grep -q '^Comment\[ru\]=Перезагружает этот компьютер' "$tmp/reboottimer/usr/share/applications/$id_prefix.reboottimer.desktop" ||
  fail "reboottimer's Russian comment does not say that it restarts the computer"

section "the home address"
for deb in "${all_debs[@]}" "${cross_debs[@]}"; do
  homepage=$(dpkg-deb -f "$deb" Homepage)
  [ "$homepage" = "${home_url%/}" ] || fail "$(basename "$deb"): Homepage '$homepage', the build's home '${home_url%/}'"
done
for pkg in modemswitch reboottimer; do
  info="$tmp/$pkg/usr/share/metainfo/$id_prefix.$pkg.metainfo.xml"
  urls=$(grep -o '<url type="homepage">[^<]*</url>\|<image>[^<]*</image>' "$info" | sed 's/<[^>]*>//g')
  if [ -z "$home_url" ]; then
    [ -z "$urls" ] || fail "$pkg's metainfo names addresses with no home set: $urls"
  else
    grep -qvF "${home_url%/}" <<<"$urls" && fail "$pkg's metainfo names an address outside ${home_url%/}: $urls"
    grep -qxF "${home_url%/}" <<<"$urls" || fail "$pkg's metainfo has no <url> of ${home_url%/}"
  fi
done
# A web address; the maintainer's mail address is the maintainer's to give.
placeholder='https?://([a-z0-9-]+\.)*example\.(org|com|net)'
if grep -rlIE "$placeholder" "$tmp" >/dev/null; then
  fail "a placeholder address in the packages: $(grep -rlIE "$placeholder" "$tmp" | head -3)"
else
  ok "the packages' home address: ${home_url:-none set, and none named}"
fi

section "manual pages"
for page in "$tmp"/*/usr/share/man/man1/*.1.gz "$tmp"/*/usr/share/man/ru/man1/*.1.gz; do
  name=${page#"$tmp"/*/usr/share/man/}
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -z "$warnings" ]; then ok "$name"; else fail "$name: $warnings"; fi
done
grep -q 'config/modemswitch' <(zcat "$tmp/modemswitch/usr/share/man/man1/modemswitch.1.gz") ||
  fail "modemswitch.1 does not name the configuration folder"
(cd "$tmp" && python3 "$here/check_man_sections.py" */usr/share/man/man1/*.1.gz */usr/share/man/ru/man1/*.1.gz) ||
  fail "manual page sections out of order"
# The device names are printed as the user types them, not with the N set
# in italics that a plain terminal shows as a lower-case letter.
for page in man1/modemswitch.1.gz ru/man1/modemswitch.1.gz; do
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$tmp/modemswitch/usr/share/man/$page" 2>/dev/null | col -b)
  for want in 'ports/comN' '/dev/ttyS(N'; do
    grep -qF -- "$want" <<<"$text" || fail "$page does not show $want as written"
  done
done

section "the installed modemswitch"
python3 "$root/tests/e2e/package_e2e.py" "${debs[0]}" "$build/tools/virtual-modem/virtual-modem" \
  "$build/tests/fltk/fltk_close_request" || fail "the packaged modemswitch end to end"

section "the MQTT bridge's package"
if [ -f "$mqtt_deb" ]; then
  listing=$(dpkg-deb -c "$mqtt_deb" | awk '{print $6}' | sed 's|^\./||; s|/$||' | grep -v '^$' | sort)
  expected=(usr/bin/modemswitch-mqtt usr/lib/systemd/user/modemswitch-mqtt.service
            usr/lib/systemd/user/modemswitch-mqtt@.service
            usr/share/doc/modemswitch-mqtt/changelog.gz usr/share/doc/modemswitch-mqtt/copyright
            usr/share/man/man1/modemswitch-mqtt.1.gz usr/share/man/ru/man1/modemswitch-mqtt.1.gz)
  want=$(for f in "${expected[@]}"; do
           d=$f
           while [ "$d" != . ]; do echo "$d"; d=$(dirname "$d"); done
         done | sort -u)
  if [ "$listing" = "$want" ]; then
    ok "modemswitch-mqtt: exactly its ${#expected[@]} files"
  else
    fail "modemswitch-mqtt: contents differ (< in the package, > expected)"
    diff <(echo "$listing") <(echo "$want") | grep '^[<>]'
  fi
  depends=$(dpkg-deb -f "$mqtt_deb" Depends)
  if grep -q "modemswitchd (= $version)" <<<"$depends" && grep -q libmosquitto <<<"$depends"; then
    ok "modemswitch-mqtt depends on modemswitchd $version and libmosquitto"
  else
    fail "modemswitch-mqtt: Depends is '$depends'"
  fi
  dpkg-deb -x "$mqtt_deb" "$tmp/mqtt-unit"
  # Verified as a unit file (a user manager needs a session); the binary and
  # the manual page it names are in the unpacked tree, not in /usr.
  for unit in modemswitch-mqtt.service modemswitch-mqtt@.service; do
    if out=$(systemd-analyze verify "$tmp/mqtt-unit/usr/lib/systemd/user/$unit" 2>&1 |
             grep -v -e 'usr/bin/modemswitch-mqtt is not executable' -e "man modemswitch-mqtt(1)"); [ -z "$out" ]; then
      ok "systemd-analyze verify $unit"
    else
      fail "systemd-analyze verify $unit: $out"
    fi
  done
  dpkg-deb -I "$mqtt_deb" prerm | grep -q "deb-systemd-invoke --user stop modemswitch-mqtt.service" &&
    ok "modemswitch-mqtt: prerm stops the running user services" || fail "modemswitch-mqtt: no prerm that stops the user services"
  for page in "$tmp/mqtt-unit/usr/share/man/man1/modemswitch-mqtt.1.gz" "$tmp/mqtt-unit/usr/share/man/ru/man1/modemswitch-mqtt.1.gz"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -z "$warnings" ]; then ok "${page#"$tmp"/mqtt-unit/usr/share/man/}"; else fail "$page: $warnings"; fi
  done
  (cd "$tmp/mqtt-unit" && python3 "$here/check_man_sections.py" usr/share/man/man1/*.1.gz usr/share/man/ru/man1/*.1.gz) ||
    fail "modemswitch-mqtt's manual page sections out of order"
  grep -q '^After=modemswitchd.service$' "$tmp/mqtt-unit/usr/lib/systemd/user/modemswitch-mqtt.service" ||
    fail "the bridge's unit is not ordered after modemswitchd's"
  # On a machine without a desktop: the service's package and the bridge's.
  python3 "$here/check_mqtt_package.py" "$service_deb" "$mqtt_deb" || fail "the packaged modemswitch-mqtt"
else
  echo "no modemswitch-mqtt package (built only where libmosquitto is installed)"
fi

section "the web page's package"
if [ -f "$web_deb" ]; then
  listing=$(dpkg-deb -c "$web_deb" | awk '{print $6}' | sed 's|^\./||; s|/$||' | grep -v '^$' | sort)
  expected=(usr/bin/modemswitch-web usr/lib/systemd/user/modemswitch-web.service
            usr/lib/systemd/user/modemswitch-web@.service
            usr/share/doc/modemswitch-web/changelog.gz usr/share/doc/modemswitch-web/copyright
            usr/share/man/man1/modemswitch-web.1.gz usr/share/man/ru/man1/modemswitch-web.1.gz)
  want=$(for f in "${expected[@]}"; do
           d=$f
           while [ "$d" != . ]; do echo "$d"; d=$(dirname "$d"); done
         done | sort -u)
  if [ "$listing" = "$want" ]; then
    ok "modemswitch-web: exactly its ${#expected[@]} files"
  else
    fail "modemswitch-web: contents differ (< in the package, > expected)"
    diff <(echo "$listing") <(echo "$want") | grep '^[<>]'
  fi
  depends=$(dpkg-deb -f "$web_deb" Depends)
  if grep -q "modemswitchd (= $version)" <<<"$depends" && grep -q libmicrohttpd <<<"$depends"; then
    ok "modemswitch-web depends on modemswitchd $version and libmicrohttpd"
  else
    fail "modemswitch-web: Depends is '$depends'"
  fi
  dpkg-deb -x "$web_deb" "$tmp/web-unit"
  for unit in modemswitch-web.service modemswitch-web@.service; do
    if out=$(systemd-analyze verify "$tmp/web-unit/usr/lib/systemd/user/$unit" 2>&1 |
             grep -v -e 'usr/bin/modemswitch-web is not executable' -e "man modemswitch-web(1)"); [ -z "$out" ]; then
      ok "systemd-analyze verify $unit"
    else
      fail "systemd-analyze verify $unit: $out"
    fi
  done
  dpkg-deb -I "$web_deb" prerm | grep -q "deb-systemd-invoke --user stop modemswitch-web.service 'modemswitch-web@\*.service'" &&
    ok "modemswitch-web: prerm stops the running user services" || fail "modemswitch-web: no prerm that stops the user services"
  grep -q '^After=modemswitchd.service$' "$tmp/web-unit/usr/lib/systemd/user/modemswitch-web.service" ||
    fail "the page's unit is not ordered after modemswitchd's"
  grep -q '^ExecStart=/usr/bin/modemswitch-web --folder %E/modemswitch/%i$' \
    "$tmp/web-unit/usr/lib/systemd/user/modemswitch-web@.service" ||
    fail "the page's template does not run on %E/modemswitch/%i"
  for page in "$tmp/web-unit/usr/share/man/man1/modemswitch-web.1.gz" "$tmp/web-unit/usr/share/man/ru/man1/modemswitch-web.1.gz"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -z "$warnings" ]; then ok "${page#"$tmp"/web-unit/usr/share/man/}"; else fail "$page: $warnings"; fi
  done
  (cd "$tmp/web-unit" && python3 "$here/check_man_sections.py" usr/share/man/man1/*.1.gz usr/share/man/ru/man1/*.1.gz) ||
    fail "modemswitch-web's manual page sections out of order"
else
  echo "no modemswitch-web package (built only where libmicrohttpd is installed)"
fi

section "the packages for arm64 and armhf"
python3 "$here/check_cross_packages.py" "$dist" "$version" "$build/tools/virtual-modem/virtual-modem" ||
  fail "the packages for arm64 and armhf"

section "the Windows zip and setup"
python3 "$here/check_windows_zip.py" "$zip" "$version" "$setup" || fail "the Windows zip and setup"

section "the guides"
pages=("$tmp"/*/usr/share/man/man1/*.1.gz "$tmp"/*/usr/share/man/ru/man1/*.1.gz)
python3 "$here/check_guide.py" --root "$root" --ini-value "$build/tests/release/ini_value" --home-url="$home_url" \
  --man "${pages[@]}" ||
  fail "the guides"

section checksums
if (cd "$dist" && sha256sum --quiet -c SHA256SUMS); then ok "SHA256SUMS"; else fail "SHA256SUMS"; fi
grep -q " $(basename "$setup")\$" "$dist/SHA256SUMS" && ok "SHA256SUMS names the setup" || fail "SHA256SUMS does not name the setup"
sums=$(( ${#all_debs[@]} + ${#cross_debs[@]} + 2 ))
[ "$(wc -l <"$dist/SHA256SUMS")" -eq "$sums" ] || fail "SHA256SUMS names $(wc -l <"$dist/SHA256SUMS") files, not $sums"

echo
if [ $status -eq 0 ]; then echo "release files: all checks passed"; else echo "release files: some checks failed"; fi
exit $status
