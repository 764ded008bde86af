# Sourced by the scripts: progress of a long step as one updating line.
#
#   some-step 2>&1 | tee LOG | pw_progress LABEL
#
# Counts the "[n/N]" lines of ninja and the "n/N Test" lines of ctest. On a terminal the
# line is rewritten in place; elsewhere only the last count is printed.
pw_progress() {
  local label=$1 line done_="" total="" idle=""
  while IFS= read -r line; do
    [ "$line" = "ninja: no work to do." ] && idle=1
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]] || [[ $line =~ ^\ *([0-9]+)/([0-9]+)\ Test\ + ]]; then
      done_=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
      [ -t 1 ] && printf '\r   %s: %s of %s ' "$label" "$done_" "$total"
    fi
  done
  if [ -n "$idle" ]; then
    [ -t 1 ] && [ -n "$total" ] && printf '\r'
    printf '   %s: all up to date        \n' "$label"
  elif [ -n "$total" ]; then
    if [ -t 1 ]; then printf '\n'; else printf '   %s: %s of %s\n' "$label" "$done_" "$total"; fi
  fi
  return 0
}

# The fuzz run (scripts/fuzz.sh): the build's progress as above, then one line per
# target as it starts, and one more for a target that failed.
#
#   scripts/fuzz.sh 2>&1 | tee -a LOG | pw_fuzz_progress
pw_fuzz_progress() {
  local line done_="" total="" idle="" built=""
  pw_fuzz_build_done() {
    [ -z "$built" ] || return 0
    built=1
    if [ -n "$idle" ]; then
      [ -t 1 ] && [ -n "$total" ] && printf '\r'
      printf '   fuzz build step: all up to date        \n'
    elif [ -n "$total" ]; then
      if [ -t 1 ]; then printf '\n'; else printf '   fuzz build step: %s of %s\n' "$done_" "$total"; fi
    fi
  }
  while IFS= read -r line; do
    [ "$line" = "ninja: no work to do." ] && idle=1
    if [ -z "$built" ] && [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]]; then
      done_=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
      [ -t 1 ] && printf '\r   fuzz build step: %s of %s ' "$done_" "$total"
    elif [[ $line =~ ^==\ (fuzz_[A-Za-z0-9_]+):\ (.*)$ ]]; then
      pw_fuzz_build_done
      printf '   %s: %s\n' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    elif [[ $line =~ ^!!\ (fuzz_[A-Za-z0-9_]+)\ failed ]]; then
      printf '   %s: FAILED\n' "${BASH_REMATCH[1]}"
    fi
  done
  pw_fuzz_build_done
  return 0
}
