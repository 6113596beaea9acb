#!/usr/bin/env bash
# Builds the Debian packages of a build tree into a temporary folder, unpacks
# the client's package into a temporary root (dpkg -x) and checks the
# installed client as a user meets it: its files, its package dependencies
# (found from the linked libraries), --version, a wrong option, and a start
# under the offscreen platform that quits by itself.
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
ls "$work"/out/vyx-client-tools_"$version"_*.deb >/dev/null || fail "no tools package"

# Dependencies come from the linked libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libavcodec59 libswscale6 libstdc++6; do
  [[ $depends == *"$lib "* || $depends == *"$lib," ]] || fail "Depends lacks $lib: $depends"
done
dpkg-deb -c "$deb" | grep -q '/usr/bin/vyx-dvrsim' && fail "the tools are in the client's package"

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
