#!/bin/sh
# Reads the hardening from built programs and libraries with readelf.
# Usage: check-hardening.sh CHECKS FILE...
# CHECKS: a comma-separated list of pie, relro, now, stack, fortify (those the build
# added; flags the user set themselves are the user's).
# Prints one line per file and missing property; exit status 1 when any is missing.
# Fortification shows only where a check is left for run time (a call to __*_chk): a
# small program whose sizes the compiler knows may keep none, so it is asked of the
# files together.
checks=$1
shift
status=0
fortified=0
has() { case ",$checks," in *",$1,"*) return 0 ;; esac; return 1; }
missing() {
  echo "$1: $2"
  status=1
}
for file in "$@"; do
  [ -f "$file" ] || { missing "$file" "not built"; continue; }
  header=$(readelf -hW "$file") || { missing "$file" "not an ELF file"; continue; }
  segments=$(readelf -lW "$file")
  dynamic=$(readelf -dW "$file")
  symbols=$(readelf -sW --dyn-syms "$file")
  if has pie && ! printf '%s\n' "$header" | grep -Eq 'Type:[[:space:]]+DYN'; then
    missing "$file" "not position-independent (PIE)"
  fi
  if has relro && ! printf '%s\n' "$segments" | grep -q 'GNU_RELRO'; then
    missing "$file" "no read-only relocations (RELRO)"
  fi
  if has now && ! printf '%s\n' "$dynamic" | grep -Eq '\(BIND_NOW\)|\(FLAGS(_1)?\).*[[:space:]]NOW'; then
    missing "$file" "symbols not bound at start-up (BIND_NOW)"
  fi
  if has stack && ! printf '%s\n' "$symbols" | grep -q '__stack_chk_fail'; then
    missing "$file" "no stack protector (__stack_chk_fail)"
  fi
  if printf '%s\n' "$symbols" | grep -Eq '__[a-z0-9_]+_chk(@|[[:space:]]|$)'; then
    fortified=$((fortified + 1))
  fi
done
if has fortify && [ "$fortified" = 0 ]; then
  missing "$*" "no fortified calls (__*_chk) in any of them"
fi
[ "$status" = 0 ] && echo "hardened ($checks): $# files, $fortified with fortified calls"
exit "$status"
