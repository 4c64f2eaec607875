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

# The console exists only where Qt was found.
console=0
[ -x "$build/TALVERIN_CERTPARSING/TALVERIN_CERTPARSING" ] && console=1

# Names only: the versions come from the libraries the build linked against.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/(.*)//; s/ //g')
required=(libc6 libstdc++6 libssl3)
((console)) && required+=(libqt6widgets6 libqt6gui6 libqt6core6 fonts-arphic-uming)
for package in "${required[@]}"; do
  grep -qxF "$package" <<<"$names" || fail "Depends does not name $package: $depends"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(
  ./usr/bin/talverin-batch
  ./usr/include/ORQTalverin5_Parsingva.h
  ./usr/include/talverin_status.h
)
((console)) && expected+=(
  ./usr/bin/TALVERIN_CERTPARSING
  ./usr/share/applications/TALVERIN_CERTPARSING.desktop
  ./usr/share/icons/hicolor/32x32/apps/TALVERIN_CERTPARSING.png
  ./usr/share/icons/hicolor/16x16/apps/TALVERIN_CERTPARSING.png
)
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$files" || fail "missing $file"
done
# The soname link is what the programs load; the bare .so is for the linker
# of other callers, and the pkg-config file tells them where it is.
for pattern in 'libORQTalverin5_Parsingva\.so' 'libORQTalverin5_Parsingva\.so\.[0-9]+' \
               'pkgconfig/ORQTalverin5_Parsingva\.pc'; do
  grep -qE "^\./usr/lib/([^/]+/)?$pattern\$" <<<"$files" || fail "missing usr/lib/.../$pattern"
done

# The library's shlibs entry lets other packages depend on it by soname.
dpkg-deb -e "$deb" "$out/control"
grep -qE '^libORQTalverin5_Parsingva [0-9]+ talverin-certparsing' "$out/control/shlibs" 2>/dev/null ||
  fail "no shlibs entry for the library"

if ((status)); then
  echo "package contents:"
  echo "$files"
fi
exit "$status"
