# Read by CTest after the discovered tests. A test that loads the machine as no other does runs
# alone, so that it cannot slow the timing of a test beside it on a small machine; so does one whose
# synthesised drag a busy window manager can hold back, or whose notice it can be slow to frame.
set_tests_properties(
  ManyNotices.AHundredQuickPressesGiveAHundredConfirmationsThenAHundredRemindersSixtyFourAtOnceAndTheRestInTurn
  NoticeTest.ADragWithTheLeftButtonMovesTheNoticeByThePointersTravel
  CandidateWindowTest.FollowsThePanelWhenItIsDragged
  Screens.At192DpiThePanelItsMenuAndANoticeAreTwiceTheSizeAndPlacedByIt
  "TwoMonitorsTest.PanelAndNoticeSitOnThePrimaryMonitor/randr  # GetParam() = randr"
  "TwoMonitorsTest.PanelAndNoticeSitOnThePrimaryMonitor/xinerama  # GetParam() = xinerama"
  PROPERTIES RUN_SERIAL TRUE)

# Twenty rounds each of a display, an input method and the program started and the display killed
# under them: longer than a test's two minutes under ThreadSanitizer, and a minute or more in any
# build. Their cost, in seconds, starts them first in a build that has not run them yet, so that
# the other tests run beside them rather than after.
set_tests_properties(
  "FaultTest.EndsInTimeWithNothingLeftBehind/XServerGoneWhileTypingWithFcitx  # GetParam() = XServerGoneWhileTypingWithFcitx"
  "FaultTest.EndsInTimeWithNothingLeftBehind/XServerGoneWhileTypingWithIbus  # GetParam() = XServerGoneWhileTypingWithIbus"
  PROPERTIES TIMEOUT 600 COST 90)
