# Read by CTest after the discovered tests; see tests/system/run_alone.cmake.
set_tests_properties(
  ManyReminders.TwoThousandWaitingLeaveThePanelAnsweringAndMemoryBoundedAndEndOnAStop
  PROPERTIES RUN_SERIAL TRUE)
