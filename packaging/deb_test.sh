#!/usr/bin/env bash
# Builds the three Debian packages from a built tree and checks what each
# depends on, what each puts in place and how the library is registered;
# then lintian, where it is installed, must report no error and no warning.
# usage: deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi

status=0
fail() { echo "FAIL: $*"; status=1; }

lib=liborqtalverin5-parsingva1 dev=liborqtalverin5-parsingva-dev app=talverin-certparsing
declare -A deb
for package in $lib $dev $app; do
  deb[$package]=$(ls "$out"/${package}_*.deb 2>/dev/null) || { echo "FAIL: no package $package"; ls "$out"; exit 1; }
done

# The console exists only where Qt was found.
console=0
[ -x "$build/TALVERIN_CERTPARSING/TALVERIN_CERTPARSING" ] && console=1

names() { dpkg-deb -f "${deb[$1]}" Depends | tr ',' '\n' | sed 's/(.*)//; s/ //g'; }
files() { dpkg-deb -c "${deb[$1]}" | awk '{print $6}'; }
version=$(dpkg-deb -f "${deb[$lib]}" Version)

# Names only: the versions come from the libraries the build linked against.
# The programs and the development files need this very build of the library.
required_lib=(libc6 libstdc++6 libssl3)
required_dev=($lib)
required_app=($lib libc6 libstdc++6)
((console)) && required_app+=(libqt6widgets6 libqt6gui6 libqt6core6 fonts-arphic-uming qt6-translations-l10n)
for package in lib dev app; do
  declare -n required=required_$package
  name=${!package}
  for dependency in "${required[@]}"; do
    grep -qxF "$dependency" <<<"$(names "$name")" ||
      fail "$name does not depend on $dependency: $(dpkg-deb -f "${deb[$name]}" Depends)"
  done
done
for package in $dev $app; do
  dpkg-deb -f "${deb[$package]}" Depends | grep -qF "$lib (= $version)" ||
    fail "$package does not depend on $lib (= $version)"
done

# usr/lib/<multiarch>/ for the library and its pkg-config file.
libdir='\./usr/lib/[a-z0-9_]+-linux-[a-z0-9_]+'
expect() {   # expect PACKAGE REGEX...: each REGEX matches one file of PACKAGE
  local package=$1 list; shift
  list=$(files "$package")
  for pattern in "$@"; do
    grep -qE "^$pattern\$" <<<"$list" || fail "$package has no ${pattern//\\/}"
  done
}
refuse() {   # refuse PACKAGE REGEX...: no file of PACKAGE matches
  local package=$1 list; shift
  list=$(files "$package")
  for pattern in "$@"; do
    ! grep -qE "^$pattern\$" <<<"$list" || fail "$package holds ${pattern//\\/}"
  done
}
for package in $lib $dev $app; do
  expect $package "\./usr/share/doc/$package/copyright" "\./usr/share/doc/$package/changelog\.gz"
done
expect $lib "$libdir/libORQTalverin5_Parsingva\.so\.1" "$libdir/libORQTalverin5_Parsingva\.so\.1\.[0-9.]+"
refuse $lib "$libdir/libORQTalverin5_Parsingva\.so" '\./usr/include/.*' '\./usr/bin/.*'
expect $dev "$libdir/libORQTalverin5_Parsingva\.so" "$libdir/pkgconfig/ORQTalverin5_Parsingva\.pc" \
            '\./usr/include/ORQTalverin5_Parsingva\.h' '\./usr/include/talverin_status\.h'
refuse $dev "$libdir/libORQTalverin5_Parsingva\.so\.1.*"
expect $app '\./usr/bin/talverin-batch' '\./usr/share/man/man1/talverin-batch\.1\.gz'
((console)) && expect $app '\./usr/bin/TALVERIN_CERTPARSING' \
  '\./usr/share/man/man1/TALVERIN_CERTPARSING\.1\.gz' \
  '\./usr/share/applications/TALVERIN_CERTPARSING\.desktop' \
  '\./usr/share/icons/hicolor/32x32/apps/TALVERIN_CERTPARSING\.png' \
  '\./usr/share/icons/hicolor/16x16/apps/TALVERIN_CERTPARSING\.png' \
  '\./usr/share/metainfo/[a-z.]+\.metainfo\.xml'
refuse $app '\./usr/lib/.*' '\./usr/include/.*'

# The library's shlibs entry lets other packages depend on it by soname, and
# dpkg's ldconfig trigger replaces maintainer scripts.
for package in $lib $dev $app; do
  mkdir -p "$out/control/$package"
  dpkg-deb -e "${deb[$package]}" "$out/control/$package"
  for script in preinst postinst prerm postrm; do
    [ ! -e "$out/control/$package/$script" ] || fail "$package has a $script script"
  done
done
grep -qE "^libORQTalverin5_Parsingva 1 $lib " "$out/control/$lib/shlibs" 2>/dev/null ||
  fail "no shlibs entry for the library"
grep -qxF 'activate-noawait ldconfig' "$out/control/$lib/triggers" 2>/dev/null ||
  fail "$lib does not activate the ldconfig trigger"

if command -v lintian >/dev/null; then
  root=()
  [ "$(id -u)" -eq 0 ] && root=(--allow-root)
  if ! report=$(lintian "${root[@]}" --fail-on error,warning "${deb[@]}" 2>&1); then
    fail "lintian:"
    echo "$report"
  fi
else
  echo "lintian is not installed: its check is skipped"
fi

if ((status)); then
  for package in $lib $dev $app; do
    echo "--- $package: $(dpkg-deb -f "${deb[$package]}" Depends)"
    files $package
  done
fi
exit "$status"
