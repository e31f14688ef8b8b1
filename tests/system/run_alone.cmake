# Read by CTest after the discovered tests: a test that loads the machine as no other does runs
# alone, so that it cannot slow the timing of a test beside it on a small machine, nor be slowed.
set_tests_properties(
  ManyNotices.AHundredQuickPressesGiveAHundredConfirmationsThenAHundredRemindersAllOpenAtOnce
  PROPERTIES RUN_SERIAL TRUE)
