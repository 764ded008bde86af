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
