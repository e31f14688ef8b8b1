# Read by CTest after the discovered tests. A test that loads the machine as no other does runs
# alone, so that it cannot slow the timing of a test beside it on a small machine; so does one whose
# synthesised drag a busy window manager can hold back, or whose notice it can be slow to frame.
set_tests_properties(
  ManyNotices.AHundredQuickPressesGiveAHundredConfirmationsThenAHundredRemindersSixtyFourAtOnceAndTheRestInTurn
  NoticeTest.ADragWithTheLeftButtonMovesTheNoticeByThePointersTravel
  InputMethodTest.TheCandidateWindowFollowsThePanelWhenItIsDragged
  Screens.At192DpiThePanelItsMenuAndANoticeAreTwiceTheSizeAndPlacedByIt
  TwoMonitorsTest.PanelAndNoticeSitOnThePrimaryMonitor/randr
  TwoMonitorsTest.PanelAndNoticeSitOnThePrimaryMonitor/xinerama
  PROPERTIES RUN_SERIAL TRUE)
