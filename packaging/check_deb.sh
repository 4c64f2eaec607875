#!/usr/bin/env bash
# Builds the three Debian packages, installs them on this machine with
# apt-get, reads the installed manual page, runs the installed batch program
# on a fixture and the installed console on a private X server, then purges
# the packages again so the machine stays as it was. Needs root and a
# configured build directory.
#
# usage: packaging/check_deb.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
packages=(liborqtalverin5-parsingva1 liborqtalverin5-parsingva-dev talverin-certparsing)

[ "$(id -u)" -eq 0 ] || { echo "check_deb.sh: run as root (it installs the packages)"; exit 2; }
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed; then
    echo "check_deb.sh: $package is already installed; remove it first"
    exit 2
  fi
done

cmake --build "$build" -j 2
debs=()
for package in "${packages[@]}"; do
  rm -f "$build/${package}"_*.deb
done
(cd "$build" && cpack -G DEB)
for package in "${packages[@]}"; do
  debs+=("$(ls "$build/${package}"_*.deb)")
done
for deb in "${debs[@]}"; do
  echo "package: $deb"
  dpkg-deb -f "$deb" Depends
done

# Every dependency must be one of the three or a package the archive knows,
# or a fresh machine cannot install it.
depends=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Depends; echo; done |
          tr ',' '\n' | sed 's/(.*)//; s/|.*//' | tr -d ' ' | grep -v '^$' | sort -u)
for dep in $depends; do
  printf '%s\n' "${packages[@]}" | grep -qxF "$dep" && continue
  apt-cache show "$dep" >/dev/null 2>&1 || { echo "FAIL: unknown dependency $dep"; exit 1; }
done

trap 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${packages[@]}" >/dev/null' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${debs[@]/#/./}" >/dev/null

for f in /usr/bin/TALVERIN_CERTPARSING /usr/bin/talverin-batch \
         /usr/share/applications/TALVERIN_CERTPARSING.desktop \
         /usr/share/icons/hicolor/32x32/apps/TALVERIN_CERTPARSING.png \
         /usr/share/icons/hicolor/16x16/apps/TALVERIN_CERTPARSING.png \
         /usr/include/ORQTalverin5_Parsingva.h \
         /usr/share/man/man1/talverin-batch.1.gz /usr/share/man/man1/TALVERIN_CERTPARSING.1.gz; do
  [ -e "$f" ] || { echo "FAIL: the package did not install $f"; exit 1; }
done

# What a fresh machine would pull in: every library that an installed binary
# loads must come from this package or from a package that its dependencies
# bring, however indirectly.
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
            --no-breaks --no-replaces --no-enhances \
            $(grep -vxF -f <(printf '%s\n' "${packages[@]}") <<<"$depends") |
          grep -v '^ ' | sed 's/:.*//' | sort -u)
for elf in $(dpkg -L "${packages[@]}" | sort -u | xargs file | awk -F: '/ELF/ {print $1}'); do
  for lib in $(ldd "$elf" | awk '$2 == "=>" && $3 ~ /^\// {print $3}'); do
    # The programs' run path reaches the system's libraries as
    # /usr/bin/../lib/...; dpkg may know them by their /lib/... name.
    real=$(readlink -f "$lib")
    owner=$(dpkg -S "$real" 2>/dev/null || dpkg -S "$lib" 2>/dev/null ||
            dpkg -S "${real#/usr}" 2>/dev/null) || owner=''
    owner=${owner%%:*}
    printf '%s\n' "${packages[@]}" | grep -qxF "$owner" && continue
    grep -qxF "$owner" <<<"$closure" ||
      { echo "FAIL: $elf loads $lib from '$owner', which the dependencies do not bring"; exit 1; }
  done
done

# The manual pages are found by man once installed.
man -P cat talverin-batch 2>/dev/null | grep -q 'EXIT STATUS' ||
  { echo "FAIL: man talverin-batch shows no manual page"; exit 1; }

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
echo "the packages install, run and are purged again"
