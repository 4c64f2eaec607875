#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine with apt-get, runs
# the installed batch program on a fixture and the installed console on a
# private X server, then purges the package again so the machine stays as it
# was. Needs root and a configured build directory.
#
# usage: packaging/check_deb.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
package=talverin-certparsing

[ "$(id -u)" -eq 0 ] || { echo "check_deb.sh: run as root (it installs the package)"; exit 2; }
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed; then
  echo "check_deb.sh: $package is already installed; remove it first"
  exit 2
fi

cmake --build "$build" -j 2 --target ORQTalverin5_Parsingva talverin-batch TALVERIN_CERTPARSING
rm -f "$build"/${package}_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/${package}_*.deb)
echo "package: $deb"
dpkg-deb -f "$deb" Depends

# Every dependency must be a package the archive knows, or a fresh machine
# cannot install it.
for dep in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//' | tr -d ' '); do
  apt-cache show "$dep" >/dev/null 2>&1 || { echo "FAIL: unknown dependency $dep"; exit 1; }
done

trap 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null

for f in /usr/bin/TALVERIN_CERTPARSING /usr/bin/talverin-batch \
         /usr/share/applications/TALVERIN_CERTPARSING.desktop \
         /usr/share/icons/hicolor/32x32/apps/TALVERIN_CERTPARSING.png \
         /usr/share/icons/hicolor/16x16/apps/TALVERIN_CERTPARSING.png \
         /usr/include/ORQTalverin5_Parsingva.h; do
  [ -e "$f" ] || { echo "FAIL: the package did not install $f"; exit 1; }
done

# What a fresh machine would pull in: every library that an installed binary
# loads must come from this package or from a package that its dependencies
# bring, however indirectly.
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
            --no-breaks --no-replaces --no-enhances \
            $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//') |
          grep -v '^ ' | sed 's/:.*//' | sort -u)
for elf in $(dpkg -L "$package" | xargs file | awk -F: '/ELF/ {print $1}'); do
  for lib in $(ldd "$elf" | awk '$2 == "=>" && $3 ~ /^\// {print $3}'); do
    owner=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null || dpkg -S "$lib" 2>/dev/null) || owner=''
    owner=${owner%%:*}
    [ "$owner" = "$package" ] && continue
    grep -qxF "$owner" <<<"$closure" ||
      { echo "FAIL: $elf loads $lib from '$owner', which the dependencies do not bring"; exit 1; }
  done
done

set +e
out=$(talverin-batch verify tests/fixtures/crl/complete.crl tests/fixtures/crl/ca.cer 2>&1)
status=$?
set -e
echo "$out"
if [ $status -gt 1 ] || ! grep -q 'VerifyCRLSignature' <<<"$out"; then
  echo "FAIL: installed talverin-batch ended with status $status"
  exit 1
fi

tests/smoke/x11_console.sh /usr/bin/TALVERIN_CERTPARSING "$build/screenshots/deb_main_window.png"
echo "the package installs, runs and is purged again"
