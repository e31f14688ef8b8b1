#pragma once

#include <chrono>

// What a sanitizer adds to the time the program takes for something, beyond the program's own.
// The program is built the way the tests are, so a bound on its behaviour is the behaviour's own
// plus the allowance of this build; a plain build has none.
//
// The notice allowance is measured by the tests' own figures (ManyNotices and ReminderTest print
// them), over repeated runs of the display suites on two pinned cores of a machine shared with other
// work: the last of a hundred reminders due in one second began its countdown 0.16-0.26 s into its
// second in a plain build, 0.26-0.30 s under AddressSanitizer and 0.31-0.45 s under
// ThreadSanitizer; a lone reminder came on screen 4-6, 6-13 and 7-18 ms into it. Each allowance is
// about twice the worst excess over the plain build's best. A countdown's title changes, passed on
// by the same threads, have an allowance of their own: with the first 64 of a hundred reminders
// counting down at once, a step was heard up to 0.9 s off its second under AddressSanitizer and up
// to 1.6 s under ThreadSanitizer, where two changes then reached the server together (a plain build
// kept within a third of a second).
namespace tixing::testing {

#if defined(__SANITIZE_ADDRESS__)
// To exit: LeakSanitizer scans the whole heap.
inline constexpr std::chrono::milliseconds sanitizerExitTime{2000};
// To put notices on screen, from the moment they are due.
inline constexpr std::chrono::milliseconds sanitizerNoticeTime{250};
inline constexpr std::chrono::milliseconds sanitizerStepTime{1000};
#elif defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::milliseconds sanitizerExitTime{3000};  // ThreadSanitizer reports
inline constexpr std::chrono::milliseconds sanitizerNoticeTime{600};
inline constexpr std::chrono::milliseconds sanitizerStepTime{2000};
#else
inline constexpr std::chrono::milliseconds sanitizerExitTime{0};
inline constexpr std::chrono::milliseconds sanitizerNoticeTime{0};
inline constexpr std::chrono::milliseconds sanitizerStepTime{0};
#endif

// The same in seconds, for bounds written as fractions of a second.
inline constexpr double sanitizerNoticeSeconds = std::chrono::duration<double>(sanitizerNoticeTime).count();
inline constexpr double sanitizerStepSeconds = std::chrono::duration<double>(sanitizerStepTime).count();

}  // namespace tixing::testing
