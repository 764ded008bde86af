#!/usr/bin/env bash
# A throwaway Dovecot POP3 server on 127.0.0.1 for the tests.
#
#   dovecot-fixture.sh start STATE_DIR   starts one and writes STATE_DIR/env
#   dovecot-fixture.sh stop STATE_DIR    stops it and removes its folder
#
# STATE_DIR/env holds KEY=VALUE lines: HOST, PORT, DIR (the server's folder), PID,
# USERS (comma-separated), PASSWORD (every user's), MAIL_UID and MAIL_GID (owner of the
# mail). Each user's mail is DIR/mail/USER/Maildir. As root the server runs as nobody.
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin"

command=${1:-}
state=${2:-}
if [ -z "$command" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
fi
env_file=$state/env
users=(testuser user1 user2 user3 user4 user5 user6 user7 user8)
password=secret
tmp_root=${TMPDIR:-/tmp}

value() { sed -n "s/^$1=//p" "$env_file" 2>/dev/null | head -n 1; }

is_our_dovecot() {
  local pid=$1
  [ -n "$pid" ] && [ -r "/proc/$pid/comm" ] && [ "$(cat "/proc/$pid/comm")" = dovecot ]
}

stop_pid() {
  local pid=$1
  is_our_dovecot "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    is_our_dovecot "$pid" || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

stop() {
  [ -f "$env_file" ] || return 0
  local pid dir
  pid=$(value PID)
  dir=$(value DIR)
  stop_pid "$pid"
  case "$dir" in
    "$tmp_root"/pw-dovecot.*) rm -rf -- "$dir" ;;
  esac
  rm -f -- "$env_file"
}

# Reads the first line the server sends; empty when nobody answers.
greeting() {
  local port=$1 line=""
  if exec 3<>"/dev/tcp/127.0.0.1/$port"; then
    IFS= read -t 3 -r line <&3 || true
    exec 3>&- 3<&-
  fi 2>/dev/null
  printf '%s' "$line"
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

write_config() {
  local dir=$1 port=$2 user=$3 group=$4
  cat >"$dir/dovecot.conf" <<CONF
instance_name = pop3test-$port
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
info_log_path = $dir/dovecot.log
protocols = pop3
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
auth_failure_delay = 0
default_internal_user = $user
default_login_user = $user
default_internal_group = $group
first_valid_uid = 1
first_valid_gid = 1
mail_max_userip_connections = 50
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/passwd
}
userdb {
  driver = passwd-file
  args = username_format=%u $dir/passwd
}
mail_location = maildir:$dir/mail/%u/Maildir
service pop3-login {
  chroot =
  inet_listener pop3 {
    port = $port
  }
}
service anvil {
  chroot =
  # no growing delay after failed log-ons: tests fail passwords on purpose, in parallel
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
service imap-login {
  chroot =
}
CONF
}

start() {
  stop
  if ! command -v dovecot >/dev/null; then
    echo "dovecot is not installed: run scripts/install-deps.sh" >&2
    exit 1
  fi
  local uid gid user group run_as=()
  if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    group=$(getent group nogroup >/dev/null && echo nogroup || echo nobody)
    uid=$(id -u "$user")
    gid=$(getent group "$group" | cut -d: -f3)
    run_as=(setpriv "--reuid=$uid" "--regid=$gid" --clear-groups)
  else
    user=$(id -un)
    group=$(id -gn)
    uid=$(id -u)
    gid=$(id -g)
  fi

  mkdir -p "$state"
  local dir
  dir=$(mktemp -d "$tmp_root/pw-dovecot.XXXXXX")
  chmod 755 "$dir"
  mkdir -p "$dir/run" "$dir/state" "$dir/mail" "$dir/leases"
  : >"$dir/dovecot.log"
  : >"$dir/passwd"
  for u in "${users[@]}"; do
    echo "$u:{PLAIN}$password:$uid:$gid::$dir/mail/$u::" >>"$dir/passwd"
    mkdir -p "$dir/mail/$u/Maildir/new" "$dir/mail/$u/Maildir/cur" "$dir/mail/$u/Maildir/tmp"
  done
  chmod 600 "$dir/passwd"
  chown -R "$uid:$gid" "$dir"

  local attempt port pid
  for attempt in $(seq 20); do
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    port_in_use "$port" && continue
    write_config "$dir" "$port" "$user" "$group"
    chown "$uid:$gid" "$dir/dovecot.conf"
    # Its own session, so that the test run's signals to this script miss it.
    setsid "${run_as[@]}" dovecot -F -c "$dir/dovecot.conf" </dev/null >>"$dir/dovecot.out" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      if [[ "$(greeting "$port")" == "+OK"* ]]; then
        {
          echo "HOST=127.0.0.1"
          echo "PORT=$port"
          echo "DIR=$dir"
          echo "PID=$pid"
          echo "USERS=$(IFS=,; echo "${users[*]}")"
          echo "PASSWORD=$password"
          echo "MAIL_UID=$uid"
          echo "MAIL_GID=$gid"
        } >"$env_file.new"
        mv -f "$env_file.new" "$env_file"
        echo "dovecot $pid on 127.0.0.1:$port in $dir (attempt $attempt)"
        return 0
      fi
      sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "dovecot did not start; its log:" >&2
  cat "$dir/dovecot.log" "$dir/dovecot.out" >&2 || true
  rm -rf -- "$dir"
  exit 1
}

case "$command" in
  start) start ;;
  stop) stop ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
