#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the console need,
# where they are missing. Runs as the user: only the installation itself,
# when something is missing, goes through sudo (or runs directly as root).
set -euo pipefail

# A build tree left by an earlier run under sudo belongs to root, and the
# user's build would fail deep inside it: say so at once.
build=$(cd "$(dirname "$0")/.." && pwd)/${BUILD_DIR:-build}
if [ "$(id -u)" -ne 0 ] && [ -e "$build" ] && [ ! -w "$build" ]; then
  echo "setup.sh: $build belongs to $(stat -c %U "$build"); take it back with: sudo chown -R $(id -un) $build" >&2
  exit 1
fi

packages=(
  build-essential cmake ninja-build pkg-config
  libssl-dev openssl
  qt6-base-dev libgl-dev
  fonts-arphic-uming qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool imagemagick x11-utils desktop-file-utils openbox
  dpkg-dev fakeroot file go-md2man lintian appstream man-db
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null ||
      { echo "setup.sh: sudo is missing; as root run: apt-get install ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
