#pragma once

#include <cstdio>
#include <cstdlib>

namespace tixing::fuzz {

// A broken expectation ends the run as a crash, so that libFuzzer keeps the input that caused it;
// the text says which expectation it was, as the inlined frames of a trace often do not.
inline void require(bool holds, const char* expectation) {
    if (holds) return;
    std::fprintf(stderr, "fuzz expectation failed: %s\n", expectation);
    std::abort();
}

}  // namespace tixing::fuzz
