#pragma once

#include <chrono>

// What a sanitizer adds to the time the program takes for something, beyond the program's own.
// The program is built the way the tests are, so a bound on its behaviour is the behaviour's own
// plus the allowance of this build. Each allowance is the worst seen over repeated runs of the
// display suites on two pinned cores of a loaded machine, with room to spare; a plain build has none.
namespace tixing::testing {

#if defined(__SANITIZE_ADDRESS__)
// To exit: LeakSanitizer scans the whole heap.
inline constexpr std::chrono::milliseconds sanitizerExitTime{2000};
// To put notices on screen, from the moment they are due: a window, its thread and its X connection
// each, made by instrumented code, a hundred of them at once at the most.
inline constexpr std::chrono::milliseconds sanitizerNoticeTime{500};
#elif defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::milliseconds sanitizerExitTime{3000};  // ThreadSanitizer reports
inline constexpr std::chrono::milliseconds sanitizerNoticeTime{1000};
#else
inline constexpr std::chrono::milliseconds sanitizerExitTime{0};
inline constexpr std::chrono::milliseconds sanitizerNoticeTime{0};
#endif

// The same in seconds, for bounds written as fractions of a second.
inline constexpr double sanitizerNoticeSeconds = std::chrono::duration<double>(sanitizerNoticeTime).count();

}  // namespace tixing::testing
