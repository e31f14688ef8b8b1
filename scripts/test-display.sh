# Starts a private Xvfb (1920x1080x24, 96 dpi, display number chosen by the server) and openbox on
# it, exports DISPLAY, and stops both when the calling script exits. Sourced by ./test and bench/run.

test_display_stop() {
  [ -n "${test_display_wm_pid:-}" ] && kill "$test_display_wm_pid" 2>/dev/null || true
  [ -n "${test_display_x_pid:-}" ] && kill "$test_display_x_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}

test_display_start() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -dpi 96 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  test_display_x_pid=$!
  trap test_display_stop EXIT
  local tries=0
  until [ -s "$number_file" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 "$test_display_x_pid" 2>/dev/null; then
      echo "Xvfb did not start" >&2; return 1
    fi
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$number_file")"
  rm -f "$number_file"
  openbox --sm-disable --config-file "$(dirname "${BASH_SOURCE[0]}")/../tests/openbox-rc.xml" >/dev/null 2>&1 &
  test_display_wm_pid=$!
  tries=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ]; then echo "openbox did not start" >&2; return 1; fi
    sleep 0.05
  done
  test_display_map_typed_characters
  echo "Test display $DISPLAY with openbox"
}

# Gives every character of tests/typed-characters.txt a spare key of its own: two to a key, the
# second with Shift, since there are fewer spare keys than characters.
test_display_map_typed_characters() {
  local LC_ALL=C.UTF-8  # one character, not one byte, at a time
  local characters spare=() expressions=() keysyms=() i=0 character
  characters=$(grep -v '^#' "$(dirname "${BASH_SOURCE[0]}")/../tests/typed-characters.txt" | tr -d '\n')
  mapfile -t spare < <(xmodmap -pke | awk 'NF <= 3 && $2 > 8 {print $2}' | sort -rn)
  while IFS= read -r -n1 character; do
    [ -z "$character" ] && continue
    keysyms+=("$(printf 'U%04X' "'$character")")
  done < <(printf '%s' "$characters")
  while [ $i -lt ${#keysyms[@]} ]; do
    if [ $((i / 2)) -ge ${#spare[@]} ]; then
      echo "tests/typed-characters.txt: more characters than the test display has spare keys for" >&2
      return 1
    fi
    expressions+=(-e "keycode ${spare[$((i / 2))]} = ${keysyms[*]:$i:2}")
    i=$((i + 2))
  done
  [ ${#expressions[@]} -gt 0 ] && xmodmap "${expressions[@]}"
}
