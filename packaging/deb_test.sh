#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks its runtime
# dependencies and the files it puts in place.
# usage: deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
deb=$(ls "$out"/*.deb)

status=0
fail() { echo "FAIL: $*"; status=1; }

depends=$(dpkg-deb -f "$deb" Depends)
[ "$depends" = "libqt6widgets6, libssl3, fonts-arphic-uming" ] || fail "Depends: $depends"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(
  ./usr/bin/talverin-batch
  ./usr/include/ORQTalverin5_Parsingva.h
  ./usr/include/talverin_status.h
  ./usr/share/applications/TALVERIN_CERTPARSING.desktop
  ./usr/share/icons/hicolor/32x32/apps/TALVERIN_CERTPARSING.png
  ./usr/share/icons/hicolor/16x16/apps/TALVERIN_CERTPARSING.png
)
# The console exists only where Qt was found.
[ -x "$build/TALVERIN_CERTPARSING/TALVERIN_CERTPARSING" ] && expected+=(./usr/bin/TALVERIN_CERTPARSING)
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$files" || fail "missing $file"
done
grep -qE '^\./usr/lib/([^/]+/)?libORQTalverin5_Parsingva\.so$' <<<"$files" ||
  fail "missing the shared library under usr/lib"

if ((status)); then
  echo "package contents:"
  echo "$files"
fi
exit "$status"
