#!/usr/bin/env bash
# The demo: new mail on a throwaway POP3 server, announced by the installed suite.
#
#   scripts/demo.sh [PREFIX]      PREFIX: an installed suite (default ./build/prefix)
#
# Starts a Dovecot on 127.0.0.1 with a few sample messages and fills a local Maildir,
# writes the installation values, a POP3 profile and a Maildir profile into a throwaway
# registry folder, and runs `startgate MANUAL`: the notifier (pwnotify --once) runs
# popsentry and cdosentry and then a pop-up per profile. With a display the pop-ups
# appear and the demo ends when you have closed both; without one the demo prints what
# the pop-ups list and closes them as their close box would.
# Nothing of your own registry or mail is touched; everything is removed at the end.
set -euo pipefail
# --help: the comment above is the usage.
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
prefix=${1:-$build/prefix}
prefix=$(cd "$prefix" && pwd)
bin=$prefix/bin
helper=$build/bin/pwdemo-setup
for program in "$bin/pwreg" "$bin/startgate" "$bin/pwnotify" "$bin/popsentry" "$bin/cdosentry" "$bin/newmailpane" \
  "$helper"; do
  [ -x "$program" ] || { echo "demo: $program is missing: build and install first (scripts/run.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pw-demo.XXXXXX")
stores=() popup_pids=()

# PID NAME: whether that program still runs (an ended one waiting to be reaped does not).
is_running() {
  local stat
  [ -n "$1" ] && stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  [[ "$stat" == "$1 ($2) "[^Z]* ]]
}

cleanup() {
  local notifier
  notifier=$(cat "$work/notify.pid" 2>/dev/null || true)
  for pid in "${popup_pids[@]}"; do
    is_running "$pid" newmailpane && kill -TERM "$pid" 2>/dev/null || true
  done
  for _ in $(seq 50); do
    is_running "$notifier" pwnotify || break
    sleep 0.1
  done
  is_running "$notifier" pwnotify && kill -TERM "$notifier" 2>/dev/null || true
  "$top/tests/dovecot/dovecot-fixture.sh" stop "$work/dovecot" >/dev/null 2>&1 || true
  for file in "${stores[@]}"; do
    case "$file" in
      "${TMPDIR:-/tmp}"/pws*) rm -f -- "$file" ;;
    esac
  done
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A registry, a runtime folder (single-instance locks) and a log of our own.
export POSTWARDEN_REGISTRY=$work/registry
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY # the socket stays where it is
fi
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
log=$work/notify.log
display=0
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ] && display=1
# Without a display the pop-ups open unseen, for the demo to read and close them.
[ "$display" = 0 ] && export QT_QPA_PLATFORM=offscreen

started=$(date +%s%N)
echo "== A throwaway POP3 server"
"$top/tests/dovecot/dovecot-fixture.sh" start "$work/dovecot" | sed 's/^/   /'
env_value() { sed -n "s/^$1=//p" "$work/dovecot/env" | head -n 1; }
port=$(env_value PORT)
maildir=$(env_value DIR)/mail/testuser/Maildir
owner=$(env_value MAIL_UID):$(env_value MAIL_GID)
password=$(env_value PASSWORD)

# Delivered as a delivery agent does: written in tmp/, then moved to new/.
deliver() {
  local name
  name=$(date +%s).$$_$1.demo
  printf '%s\n' "$2" | sed 's/$/\r/' >"$maildir/tmp/$name"
  chown "$owner" "$maildir/tmp/$name" 2>/dev/null || true
  mv "$maildir/tmp/$name" "$maildir/new/$name"
}
now=$(LC_ALL=C date -R)
deliver 1 "Message-ID: <welcome.$$@demo.postwarden.invalid>
Date: $now
From: Ann Example <ann@example.org>
To: demo@example.org
Subject: Welcome to Postwarden

This message was delivered to a throwaway mailbox for the demo."
deliver 3 "Message-ID: <urgent.$$@demo.postwarden.invalid>
Date: $now
From: Bob Urgent <bob@example.org>
To: demo@example.org
Subject: Server room: please call back
X-Priority: 1 (Highest)
Importance: High

Urgent."
deliver 4 "Message-ID: <greetings.$$@demo.postwarden.invalid>
Date: $now
From: =?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <juergen@example.org>
To: demo@example.org
Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=
MIME-Version: 1.0
Content-Type: text/plain; charset=utf-8
Content-Transfer-Encoding: 8bit

An encoded subject and sender."
echo "   3 messages delivered to testuser"

# A local Maildir for the profile of local mail stores: new mail lies in new/.
maildir_local=$work/Maildir
mkdir -p "$maildir_local"/{cur,new,tmp}
file_in() { # NUMBER TEXT: one message file, written in tmp/ and moved to new/
  local name
  name=$(date +%s).$$_$1.demo
  printf '%s\n' "$2" >"$maildir_local/tmp/$name"
  mv "$maildir_local/tmp/$name" "$maildir_local/new/$name"
}
file_in 1 "Date: $now
From: Carol Sender <carol@example.org>
To: demo@example.org
Subject: The quarterly report, attached
Importance: high
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary=\"demo-boundary\"

--demo-boundary
Content-Type: text/plain; charset=utf-8

The report is attached; the figures are final.
--demo-boundary
Content-Type: application/pdf
Content-Disposition: attachment; filename=\"report.pdf\"
Content-Transfer-Encoding: base64

JVBERi0xLjQKJeLjz9MKJSVFT0YK
--demo-boundary--"
file_in 2 "Date: $now
From: Billing <billing@freemail.example>
To: demo@example.org
Subject: Your invoice #20431
Importance: low
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary=\"demo-boundary\"

--demo-boundary
Content-Type: text/plain; charset=utf-8

Open the attached program to see the details.
--demo-boundary
Content-Type: application/octet-stream
Content-Disposition: attachment; filename=\"invoice.exe\"
Content-Transfer-Encoding: base64

TVqQAAMAAAAEAAAA
--demo-boundary--"
echo "   2 messages in the local Maildir $maildir_local (one of high importance, one with a program attached)"

echo "== Installation values and a demo profile (registry in $POSTWARDEN_REGISTRY)"
"$top/scripts/install.sh" --values-only "$prefix" >/dev/null
# NotifyPrg names a file, without arguments: a wrapper runs the notifier once.
cat >"$work/notify.sh" <<WRAPPER
#!/bin/sh
echo \$\$ >'$work/notify.pid'
exec '$bin/pwnotify' --once >>'$log' 2>&1
WRAPPER
chmod 700 "$work/notify.sh"
"$bin/pwreg" add 'HKLM\Software\Kestrelby\Postwarden' /v NotifyPrg /d "$work/notify.sh" /f >/dev/null
profile=$(printf '%s\n' "$password" | "$helper" add-pop3 "Demo mailbox" 127.0.0.1 "$port" testuser)
stores+=("$(sed -n 's/^store=//p' <<<"$profile")" "$(sed -n 's/^known=//p' <<<"$profile")")
echo "   profile 0 \"Demo mailbox\": POP3 testuser@127.0.0.1:$port, check mode 1 (new messages only)"
M='HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows Messaging Subsystem\Profiles'
"$bin/pwreg" add "$M\Demo Mail" /v Store1 /d "$maildir_local" /f >/dev/null
profile=$("$helper" add-maildir "Local mail" "Demo Mail")
stores+=("$(sed -n 's/^store=//p' <<<"$profile")" "$(sed -n 's/^known=//p' <<<"$profile")")
echo "   profile 1 \"Local mail\": the Maildir above (checked by cdosentry), check mode 1"

echo "== startgate MANUAL"
"$bin/startgate" MANUAL
wait_for() { # SECONDS COMMAND...: polls until the command succeeds
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
notifier_ended() { grep -qE '^[^ ]+ end$' "$log" 2>/dev/null; }
popup_pid_of() { sed -nE "s/.*popup: start newmailpane $1, pid ([0-9]+).*/\1/p" "$log" 2>/dev/null | head -n 1; }
both_popups() { [ -n "$(popup_pid_of 0)" ] && [ -n "$(popup_pid_of 1)" ]; }
popups_open() { # the pop-ups have written their start value
  local n
  for n in 0 1; do
    "$bin/pwreg" query 'HKCU\Software\Kestrelby\Postwarden\Flash' /v "RunClnt$n" 2>/dev/null |
      grep -qx "RunClnt$n"$'\tREG_SZ\t0' || return 1
  done
}
show_log() { sed 's/^/   notifier: /' "$log"; }

popups_or_end() { both_popups || notifier_ended; }
if ! wait_for 60 popups_or_end; then
  show_log
  echo "demo: the notifier did not get that far within 60 s" >&2
  exit 1
fi
if ! both_popups; then
  show_log
  echo "demo: not every profile's pop-up was started: a check did not report its mail" >&2
  exit 1
fi
popup_pids=("$(popup_pid_of 0)" "$(popup_pid_of 1)")
wait_for 30 popups_open || true
echo "== The pop-ups list"
"$helper" show 0 | sed 's/^/   /'
"$helper" show 1 | sed 's/^/   /'

if [ "$display" = 1 ]; then
  echo "== The pop-ups are on your screen: close both to end the demo"
  wait_for 1800 notifier_ended || true
else
  echo "== No display: closing the pop-ups as their close box would (SIGTERM)"
  kill -TERM "${popup_pids[@]}"
  wait_for 60 notifier_ended || { show_log; echo "demo: the notifier did not end" >&2; exit 1; }
fi
show_log
echo "== Known-ID files after the pop-ups closed (these are not reported again)"
sed 's/\r$//; s/^/   /' "${stores[1]}" "${stores[3]}"
elapsed=$((($(date +%s%N) - started) / 1000000))
printf '== Demo done in %d.%03d s; removing the server, the registry and the files\n' $((elapsed / 1000)) $((elapsed % 1000))
