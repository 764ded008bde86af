#!/usr/bin/env bash
# The suite's main job on a fresh Debian 12 machine: installs what is missing, builds,
# installs into ./build/prefix and runs the suite.
#
#   scripts/run.sh [--demo]
#
# While you have no profile (ConfNumber missing or 0 in your registry), or with --demo,
# it runs the demo (scripts/demo.sh): new mail on a throwaway POP3 server, announced by
# the pop-up, without touching your own settings. With profiles it runs
# `startgate MANUAL`, which starts the notifier that your installation values name
# (scripts/install.sh writes them; run.sh never writes into your registry).
# As with install.sh, SKIP_DEPS=1 skips the package check and SKIP_BUILD=1 takes what
# $BUILD_DIR (default ./build) holds without building.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
prefix=$build/prefix

demo=0
for arg in "$@"; do
  case "$arg" in
    --demo) demo=1 ;;
    *)
      echo "usage: $0 [--demo]" >&2
      exit 2
      ;;
  esac
done

. "$top/scripts/progress.sh"

[ "${SKIP_DEPS:-0}" = 1 ] || "$top/scripts/install-deps.sh"
mkdir -p "$build"
buildlog=$build/run-build.log
if [ "${SKIP_BUILD:-0}" != 1 ]; then
  echo "== Building into $build (the first build takes a few minutes; log: $buildlog)"
  if ! "$top/scripts/build.sh" 2>&1 | tee "$buildlog" | pw_progress "build step"; then
    tail -n 40 "$buildlog" >&2
    echo "run.sh: the build failed; the whole log is $buildlog" >&2
    exit 1
  fi
fi
echo "== Installing into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

pwreg=$prefix/bin/pwreg
registry=${POSTWARDEN_REGISTRY:-${XDG_CONFIG_HOME:-$HOME/.config}/postwarden/registry}
# Reads one value of the user's registry; nothing when it or the registry is missing.
user_value() {
  [ -f "$registry/HKEY_CURRENT_USER.db" ] || [ "$1" != HKCU ] || return 0
  [ -f "$registry/HKEY_LOCAL_MACHINE.db" ] || [ "$1" != HKLM ] || return 0
  "$pwreg" query "$1\\Software\\Kestrelby\\Postwarden" /v "$2" 2>/dev/null |
    awk -F '\t' -v name="$2" 'tolower($1) == tolower(name) { print $3 }' || true
}

profiles=$(user_value HKCU ConfNumber)
case "$profiles" in
  0x*) profiles=$((profiles)) ;;
  '' | *[!0-9]*) profiles=0 ;;
esac

if [ "$demo" = 1 ] || [ "$profiles" -le 0 ]; then
  [ "$demo" = 1 ] || echo "== You have no Postwarden profile yet: here is the demo"
  exec "$top/scripts/demo.sh" "$prefix"
fi

echo "== You have $profiles profile(s) in $registry"
notifier=$(user_value HKLM NotifyPrg)
if [ -z "$notifier" ] || [ ! -f "$notifier" ]; then
  echo "The installation values are missing (NotifyPrg names no program)." >&2
  echo "Install the suite first:  scripts/install.sh [PREFIX]   (PREFIX defaults to ~/.local)" >&2
  echo "Or see the demo:          scripts/run.sh --demo" >&2
  exit 1
fi
echo "== startgate MANUAL: starts the notifier $notifier"
"$prefix/bin/startgate" MANUAL
echo "The notifier runs on and logs one line per event here; end it with: $prefix/bin/pwnotify --stop"
