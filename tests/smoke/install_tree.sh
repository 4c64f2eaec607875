#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the installed tree
# works on its own: the programs find the installed library (not the build
# tree's), the batch program runs on a fixture, a C program of another caller
# builds against the installed header and pkg-config file, and the desktop
# entry points at an installed program and icon.
#
# usage: install_tree.sh BUILD_DIR PREFIX CRL_FIXTURE WITH_CONSOLE(0|1)
# CALLER_FLAGS in the environment go to the compiler of the C caller.
set -uo pipefail

build=$1 prefix=$2 crl=$3 with_console=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  echo "FAIL: cmake --install"
  exit 1
fi

libdir=$(find "$prefix" -name 'libORQTalverin5_Parsingva.so.*.*' -printf '%h\n' | head -n1)
[ -n "$libdir" ] || { echo "FAIL: no versioned library installed"; exit 1; }

programs=(talverin-batch)
[ "$with_console" = 1 ] && programs+=(TALVERIN_CERTPARSING)

expected=(
  "bin/talverin-batch"
  "include/ORQTalverin5_Parsingva.h"
  "include/talverin_status.h"
  "${libdir#"$prefix"/}/libORQTalverin5_Parsingva.so"
  "${libdir#"$prefix"/}/pkgconfig/ORQTalverin5_Parsingva.pc"
  "share/man/man1/talverin-batch.1.gz"
)
if [ "$with_console" = 1 ]; then
  expected+=(
    "bin/TALVERIN_CERTPARSING"
    "share/applications/TALVERIN_CERTPARSING.desktop"
    "share/icons/hicolor/32x32/apps/TALVERIN_CERTPARSING.png"
    "share/icons/hicolor/16x16/apps/TALVERIN_CERTPARSING.png"
    "share/man/man1/TALVERIN_CERTPARSING.1.gz"
  )
fi
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done

# The soname carries the major version, and the unversioned name is only a
# link for the linker of other callers.
soname=$(readelf -d "$libdir"/libORQTalverin5_Parsingva.so.*.* | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ "$soname" =~ ^libORQTalverin5_Parsingva\.so\.[0-9]+$ ]] || fail "soname is '$soname'"
[ -e "$libdir/$soname" ] || fail "no $soname beside the library"

# Each installed program resolves the library inside the prefix.
for p in "${programs[@]}"; do
  deps=$(ldd "$prefix/bin/$p")
  grep -q 'not found' <<<"$deps" && fail "$p: unresolved libraries: $(grep 'not found' <<<"$deps")"
  resolved=$(awk '/libORQTalverin5_Parsingva/ {print $3}' <<<"$deps")
  [[ "$resolved" == "$prefix"/* ]] || fail "$p loads the library from '$resolved', not from $prefix"
done

# The installed batch program on a fixture: 0 or 1 is an answer of the console
# (success or failure box); anything else is a start or loader failure.
out=$("$prefix/bin/talverin-batch" list "$crl" 2>&1)
status=$?
if [ $status -gt 1 ] || ! grep -q 'GetCRLRecord' <<<"$out"; then
  fail "installed talverin-batch list: status $status, output: $out"
fi

# Another caller: plain C against the installed header, linked through the
# pkg-config file, run without any library path set.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/caller.c" <<'EOF'
#include <ORQTalverin5_Parsingva.h>
#include <stdio.h>

int main(void) {
    static const uint8_t truncated[] = {0x30, 0x82, 0x01};
    CertBasicStruct cert;
    int32_t status = DecodeCertificate(truncated, (int32_t)sizeof truncated, &cert);
    if (status == TALVERIN_OK) {
        puts("a truncated certificate was accepted");
        return 1;
    }
    return 0;
}
EOF
pcdir=$libdir/pkgconfig
if flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs ORQTalverin5_Parsingva); then
  # shellcheck disable=SC2086
  if cc -std=c99 -Wall -Wextra -Werror ${CALLER_FLAGS:-} "$work/caller.c" -o "$work/caller" $flags \
       -Wl,-rpath,"$libdir"; then
    "$work/caller" || fail "C caller against the installed library"
  else
    fail "C caller does not build against the installed header"
  fi
else
  fail "pkg-config cannot read the installed ORQTalverin5_Parsingva.pc"
fi

if [ "$with_console" = 1 ]; then
  desktop=$prefix/share/applications/TALVERIN_CERTPARSING.desktop
  value() { sed -n "s/^$1=//p" "$desktop"; }
  [ "$(value Name)" = TALVERIN_CERTPARSING ] || fail "desktop Name is '$(value Name)'"
  [ "$(value Terminal)" = false ] || fail "desktop Terminal is '$(value Terminal)'"
  [ "$(value Categories)" = "Utility;Security;" ] || fail "desktop Categories is '$(value Categories)'"
  # The console takes no file arguments, so Exec carries no field codes.
  exec_line=$(value Exec)
  [ -x "$prefix/bin/$exec_line" ] || fail "desktop Exec '$exec_line' is not an installed program"
  icon=$(value Icon)
  for size in 32 16; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    file "$png" | grep -q "PNG image data, $size x $size" || fail "icon $png is not a $size x $size PNG"
  done
  if command -v desktop-file-validate >/dev/null; then
    # Hints are advice; only errors make the entry unusable.
    report=$(desktop-file-validate "$desktop")
    grep -q 'error:' <<<"$report" && fail "desktop-file-validate: $report"
  fi
  # Software centres list the console from its AppStream metadata, which
  # names the desktop entry.
  metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null | head -n1)
  if [ -z "$metainfo" ]; then
    fail "no AppStream metadata in share/metainfo"
  else
    grep -qF '<launchable type="desktop-id">TALVERIN_CERTPARSING.desktop</launchable>' "$metainfo" ||
      fail "AppStream metadata does not name the desktop entry"
    if command -v appstreamcli >/dev/null; then
      report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
    fi
  fi
fi

[ $failures -eq 0 ] && echo "installed tree in $prefix works"
[ $failures -eq 0 ]
