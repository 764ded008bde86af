#!/usr/bin/env bash
# Builds Postwarden, installs it into a prefix and writes the installation values.
#
#   scripts/install.sh [--autostart] [--values-only] [PREFIX]    PREFIX defaults to ~/.local
#
# Programs go to PREFIX/bin, the help page to PREFIX/share/postwarden/ (HomeDir). The
# installation values go under HKLM\Software\Kestrelby\Postwarden of the registry folder
# that $POSTWARDEN_REGISTRY names (else ~/.config/postwarden/registry).
# --autostart also writes an XDG autostart entry that runs startgate at log-on.
# --values-only writes the values (and the entry) for a suite already in PREFIX.
# Set SKIP_DEPS=1 to skip the package check (scripts/install-deps.sh), SKIP_BUILD=1 to
# install what $BUILD_DIR (default ./build) holds without building.
set -euo pipefail
# --help: the comment above is the usage.
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
. "$top/scripts/progress.sh"

autostart=0
values_only=0
prefix=""
for arg in "$@"; do
  case "$arg" in
    --autostart) autostart=1 ;;
    --values-only) values_only=1 ;;
    -h | --help)
      sed -n '2,13s/^# \{0,1\}//p' "$0"
      exit 0
      ;;
    -*)
      echo "install.sh: unknown option $arg" >&2
      exit 2
      ;;
    *)
      [ -z "$prefix" ] || { echo "install.sh: one prefix only" >&2; exit 2; }
      prefix=$arg
      ;;
  esac
done
prefix=${prefix:-$HOME/.local}
if [ "$values_only" = 1 ] && [ ! -x "$prefix/bin/pwreg" ]; then
  echo "install.sh: nothing is installed in $prefix" >&2
  exit 1
fi
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)

if [ "$values_only" = 0 ]; then
  [ "${SKIP_DEPS:-0}" = 1 ] || "$top/scripts/install-deps.sh"
  if [ "${SKIP_BUILD:-0}" != 1 ]; then
    mkdir -p "$build"
    buildlog=$build/install-build.log
    echo "== Building into $build (the first build takes a few minutes; log: $buildlog)"
    if ! "$top/scripts/build.sh" 2>&1 | tee "$buildlog" | pw_progress "build step"; then
      tail -n 40 "$buildlog" >&2
      echo "install.sh: the build failed; the whole log is $buildlog" >&2
      exit 1
    fi
  fi
  echo "== Installing into $prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
fi

bin=$prefix/bin
home=$prefix/share/postwarden/
mkdir -p "$home" # the folder of language files, also while none is shipped
key='HKLM\Software\Kestrelby\Postwarden'
pwreg=$bin/pwreg
set_value() { "$pwreg" add "$key" /v "$1" /d "$2" /f >/dev/null; }

"$pwreg" add "$key" /f >/dev/null
set_value HomeDir "$home"
set_value NotifyPrg "$bin/pwnotify"
set_value ConfigPrg "$bin/setupdesk"
set_value HelpFile "${home}Postwarden.html"
set_value WorkMode0 "Exchange (CDO)"
set_value WorkMode1 "Exchange (local, simple MAPI)"
set_value WorkMode2 "Exchange (remote, simple MAPI)"
set_value WorkMode3 "Internet mail (POP3)"
set_value ExtList "exe;com;bat;cmd;scr;pif;vbs;vbe;js;jse;wsf;wsh;jar;msi;msp;lnk;hta;cpl;reg;ps1;sh;desktop;appimage"
set_value ExtWarning 1

# The program of the desktop's mailto handler: its .desktop file's Exec, first word.
mailto_desktop_file() {
  local name="" dirs dir list data_dirs
  if command -v xdg-mime >/dev/null 2>&1; then
    name=$(xdg-mime query default x-scheme-handler/mailto 2>/dev/null || true)
  fi
  if [ -z "$name" ]; then
    # Without xdg-utils: the first mimeapps.list that names a default.
    for list in "${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list" \
      "${XDG_DATA_HOME:-$HOME/.local/share}/applications/mimeapps.list"; do
      [ -f "$list" ] || continue
      name=$(sed -n '/^\[Default Applications\]/,/^\[/s/^x-scheme-handler\/mailto=\([^;]*\).*/\1/p' "$list" | head -n 1)
      [ -z "$name" ] || break
    done
  fi
  [ -n "$name" ] || return 0
  dirs="${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  IFS=: read -r -a data_dirs <<<"$dirs"
  for dir in "${data_dirs[@]}"; do
    if [ -f "$dir/applications/$name" ]; then
      printf '%s\n' "$dir/applications/$name"
      return 0
    fi
  done
}

mailto_program() {
  local file exec program
  file=$(mailto_desktop_file)
  [ -n "$file" ] || return 0
  exec=$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Exec=//p' "$file" | head -n 1)
  [ -n "$exec" ] || return 0
  if [ "${exec:0:1}" = '"' ]; then
    program=${exec#\"}
    program=${program%%\"*}
  else
    program=${exec%% *}
  fi
  case "$program" in
    /*) ;;
    *) program=$(command -v -- "$program" 2>/dev/null || true) ;;
  esac
  [ -n "$program" ] && [ -x "$program" ] && printf '%s\n' "$program"
  return 0
}

# The command that opens a stored message (read by setupdesk as the default e-mail
# client), when none is set: the mailto handler as an absolute quoted path and %1.
msg_command_key='HKCR\msgfile\shell\open\command'
if ! "$pwreg" query "$msg_command_key" /ve >/dev/null 2>&1; then
  client=$(mailto_program)
  if [ -n "$client" ]; then
    "$pwreg" add "$msg_command_key" /ve /d "\"$client\" %1" /f >/dev/null
    echo "default e-mail client: $client"
  fi
fi

# One quoted argument of a desktop entry's Exec line.
exec_argument() {
  local text=$1
  text=${text//\\/\\\\\\\\}
  text=${text//\"/\\\\\"}
  text=${text//\`/\\\\\`}
  text=${text//\$/\\\\\$}
  text=${text//%/%%}
  printf '"%s"' "$text"
}

# The same command with the registry folder of this install, when it has one of its own.
installed_command() {
  local command
  command=$(exec_argument "$1")
  [ -z "${POSTWARDEN_REGISTRY:-}" ] ||
    command="env $(exec_argument "POSTWARDEN_REGISTRY=$POSTWARDEN_REGISTRY") $command"
  printf '%s\n' "$command"
}

# Menu entries of the windowed programs, named by their absolute paths (the prefix need
# not be on PATH), with the suite's icon.
if [ "$values_only" = 0 ]; then
  applications=$prefix/share/applications
  icon=$prefix/share/icons/hicolor/scalable/apps/postwarden.svg
  icon=${icon//\\/\\\\} # a backslash is escaped in a desktop entry's strings
  mkdir -p "$applications"
  menu_entry() { # PROGRAM NAME GENERIC-NAME COMMENT
    [ -x "$bin/$1" ] || return 0
    cat >"$applications/postwarden-$1.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=$2
GenericName=$3
Comment=$4
Exec=$(installed_command "$bin/$1")
Icon=$icon
Terminal=false
Categories=Network;Email;
DESKTOP
    echo "menu entry: $applications/postwarden-$1.desktop"
  }
  menu_entry setupdesk "Postwarden Configuration" "Mail Notifier Settings" \
    "Profiles and options of the Postwarden mail notifier"
  menu_entry boxglance "Postwarden Mailbox Browser" "Mailbox Browser" \
    "Lists the messages of a Postwarden profile's mailbox, deletes them, shows their headers"
  menu_entry shunbook "Postwarden Black Lists" "Black List Editor" \
    "Edits the local and the shared black list of senders and subjects"
fi

if [ "$autostart" = 1 ]; then
  autostart_dir=${XDG_CONFIG_HOME:-$HOME/.config}/autostart
  mkdir -p "$autostart_dir"
  # A registry folder of its own goes along, so that startgate reads these values.
  command=$(installed_command "$bin/startgate")
  cat >"$autostart_dir/postwarden-startgate.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Postwarden
Comment=Starts the Postwarden notifier at log-on
Exec=$command
Terminal=false
X-GNOME-Autostart-enabled=true
DESKTOP
  echo "autostart entry: $autostart_dir/postwarden-startgate.desktop"
fi

if [ "$values_only" = 1 ]; then
  echo "nothing installed: the values name the suite in $prefix (programs in $bin, HomeDir $home)"
else
  echo "installed into $prefix (programs in $bin, HomeDir $home)"
fi
echo "installation values written to the registry in ${POSTWARDEN_REGISTRY:-${XDG_CONFIG_HOME:-$HOME/.config}/postwarden/registry}"
