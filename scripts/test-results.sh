# The results of ./test's suites, for one summary across them all. Source it from the source tree,
# after the build; run_suite leaves each suite's results in a JUnit file under build/test-results
# (the last run's, kept for a look; no exit trap, which would replace the test display's),
# summarise counts them all.
test_results=$PWD/build/test-results
rm -rf "$test_results" && mkdir -p "$test_results"

run_prefix=()
suites_run=0
run_suite() {  # build directory, ctest arguments...
  local dir=$1; shift
  local junit status=0
  suites_run=$((suites_run + 1))
  junit=$(printf '%s/%03d.xml' "$test_results" $suites_run)  # in the order they ran
  "${run_prefix[@]}" ctest --test-dir "$dir" --output-on-failure --no-tests=error --timeout 300 \
    --output-junit "$junit" "$@" || status=$?
  echo "$dir" > "${junit%.xml}.build"
  # A suite that failed without a failed test (none found, CTest itself stopped) counts as one.
  if [ $status -ne 0 ] && ! grep -q 'status="fail"' "$junit" 2>/dev/null; then
    echo "ctest $*" > "${junit%.xml}.broken"
  fi
  return $status
}

# run_suite in the background, its output held back until wait_for_background_suites, which fails
# when any of them failed. Its results keep their place in the order the suites started.
background_suites=()
background_logs=()
run_suite_in_background() {  # build directory, ctest arguments...
  suites_run=$((suites_run + 1))
  local log
  log=$(printf '%s/%03d.log' "$test_results" $suites_run)
  (suites_run=$((suites_run - 1)) && run_suite "$@") >"$log" 2>&1 &
  background_suites+=($!)
  background_logs+=("$log")
}
wait_for_background_suites() {
  local i status=0
  for i in "${!background_suites[@]}"; do
    wait "${background_suites[$i]}" || status=1
    cat "${background_logs[$i]}"
  done
  background_suites=()
  background_logs=()
  return $status
}

# One line of counts, "N passed, N failed" (", N skipped" when some were), then the failed tests,
# each after its build directory.
summarise() {
  local passed=0 failed=0 skipped=0 junit dir name status failures=()
  for junit in "$test_results"/*.xml; do
    [ -e "$junit" ] || continue
    dir=$(cat "${junit%.xml}.build")
    while IFS=$'\t' read -r name status; do
      case $status in
        run) passed=$((passed + 1)) ;;
        fail) failed=$((failed + 1)); failures+=("$dir: $name") ;;
        *) skipped=$((skipped + 1)) ;;
      esac
    done < <(sed -n 's/.*<testcase name="\([^"]*\)".* status="\([^"]*\)".*/\1\t\2/p' "$junit" 2>/dev/null)
    if [ -e "${junit%.xml}.broken" ]; then
      failed=$((failed + 1)); failures+=("$dir: $(cat "${junit%.xml}.broken")")
    fi
  done
  local line="$passed passed, $failed failed"
  [ $skipped -eq 0 ] || line+=", $skipped skipped"
  echo "$line"
  if [ $failed -gt 0 ]; then
    echo "Failed:"
    printf '  %s\n' "${failures[@]}"
  fi
}
