# Starts the test display (Xvfb, 1920x1080x24 at 96 dpi, with openbox and a spare key for every
# character of tests/typed-characters.txt) through tixing_test_display, which starts it as a test's
# own PrivateDisplay does, exports DISPLAY, and stops it when the calling script exits. Sourced by
# ./test and bench/run, after the build: test_display_start [build directory, "build" if none]
# [tixing_test_display options, such as --window-manager fluxbox].

test_display_stop() {
  if [ -n "${test_display_pid:-}" ]; then
    kill "$test_display_pid" 2>/dev/null || true
    # It ends once its window manager and X server have.
    wait "$test_display_pid" 2>/dev/null || true
    test_display_pid=
  fi
}

test_display_start() {
  local build=${1:-build}
  [ $# -gt 0 ] && shift
  [[ $build = /* ]] || build="$(dirname "${BASH_SOURCE[0]}")/../$build"
  local program="$build/tests/support/tixing_test_display"
  if [ ! -x "$program" ]; then echo "no $program: build the tests first" >&2; return 1; fi
  local name_fd name
  exec {name_fd}< <(exec "$program" "$@")
  test_display_pid=$!
  trap test_display_stop EXIT
  if ! read -r -u "$name_fd" name; then
    echo "the test display did not start" >&2; return 1
  fi
  exec {name_fd}<&-
  export DISPLAY="$name"
  echo "Test display $DISPLAY"
}
