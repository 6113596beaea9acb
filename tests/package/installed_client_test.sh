#!/usr/bin/env bash
# Builds the Debian packages of a build tree into a temporary folder and
# checks them as Debian and a user meet them: lintian finds no error and no
# warning; every program is stripped, with its debug symbols in the -dbgsym
# package under its build ID, and has a manual page that renders and names
# every option of its --help. Then it unpacks the client's package into a
# temporary root (dpkg -x) and checks the installed client: its files, its
# package dependencies (found from the linked libraries), --version, a wrong
# option, and a start under the offscreen platform that quits by itself.
# Usage: installed_client_test.sh <build dir> <version>
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/vyx-client_"$version"_*.deb) || fail "no vyx-client_${version}_*.deb"
tools=$(ls "$work"/out/vyx-client-tools_"$version"_*.deb) || fail "no vyx-client-tools_${version}_*.deb"

# Debian's own checks of both packages and their -dbgsym packages: no error,
# no warning.
lintian --fail-on error,warning "$work"/out/*.deb "$work"/out/*.ddeb >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian"; }

# Stripped programs, each with its debug symbols in the -dbgsym package of its
# own package, named by its build ID; a manual page per program that renders
# and documents every option its --help lists.
all=$work/all
for pkg in "$deb" "$tools"; do
  arch=${pkg##*_"$version"_}
  dbgsym=${pkg%_"$version"_*}-dbgsym_${version}_${arch%.deb}.ddeb
  [[ -s $dbgsym ]] || fail "no $(basename "$dbgsym")"
  dpkg -x "$pkg" "$all"
  debug_files=$(dpkg-deb -c "$dbgsym")
  for program in $(dpkg-deb -c "$pkg" | sed -n 's|.* \./usr/bin/\(.*\)$|\1|p'); do
    exe=$all/usr/bin/$program
    [[ $(file -b "$exe") == *", stripped"* ]] || fail "$program is not stripped: $(file -b "$exe")"
    id=$(readelf -n "$exe" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')
    [[ -n $id ]] || fail "$program has no build ID"
    [[ $debug_files == *"/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"* ]] ||
      fail "$(basename "$dbgsym") lacks the debug symbols of $program (build ID $id)"
    page=$all/usr/share/man/man1/$program.1.gz
    [[ -s $page ]] || fail "no manual page for $program"
    text=$(LC_ALL=C MANPAGER=cat MANWIDTH=100 man -l "$page" 2>&1) || fail "man -l $program.1.gz"
    [[ $text == *"$program"* ]] || fail "the manual page of $program does not name it"
    for option in $("$exe" --help 2>&1 | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
      [[ $text == *"$option"* ]] || fail "the manual page of $program lacks $option"
    done
  done
done

# Dependencies come from the linked libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libavcodec59 libswscale6 libstdc++6; do
  [[ $depends == *"$lib "* || $depends == *"$lib," ]] || fail "Depends lacks $lib: $depends"
done
[[ $(dpkg-deb -c "$deb") != *"/usr/bin/vyx-dvrsim"* ]] || fail "the tools are in the client's package"

root=$work/root
dpkg -x "$deb" "$root"
for f in usr/bin/vyx-client usr/share/applications/org.vyx.client.desktop \
         usr/share/icons/hicolor/scalable/apps/org.vyx.client.svg \
         usr/share/metainfo/org.vyx.client.metainfo.xml usr/share/doc/vyx-client/screenshot-live-16.png; do
  [[ -s $root/$f ]] || fail "missing $f"
done
desktop-file-validate "$root/usr/share/applications/org.vyx.client.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.vyx.client.metainfo.xml" >/dev/null || fail "metainfo"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.vyx.client.metainfo.xml" ||
  fail "metainfo without release $version"
client=$root/usr/bin/vyx-client

out=$("$client" --version) || fail "--version exit $?"
[[ $out == "vyx-client $version" ]] || fail "--version printed '$out'"

set +e
err=$("$client" --no-such-option 2>&1 >/dev/null)
code=$?
set -e
[[ $code -eq 2 ]] || fail "unknown option: exit $code"
[[ $err == *"Unknown option 'no-such-option'"* ]] || fail "unknown option: '$err'"

# A start with the user's folders in the temporary folder; it must end by
# itself, successfully, and remember the window's place.
home=$work/home
mkdir -p "$home"
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen \
  timeout 30 "$client" --quit-after 2 || fail "the started client ended with $?"
grep -q '^geometry=' "$home/.config/vyx/vyx-client.conf" || fail "no window geometry remembered"
echo "installed client OK: $(basename "$deb")"
