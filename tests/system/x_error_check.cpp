/*
 * Fails the running test, without stopping it, if the captured output mentions "X error".
 */
#include <gtest/gtest.h>

#include <string>

namespace tixing::testing {

void failOnXErrors(const std::string& errorOutput) {
    if (errorOutput.find("X error") != std::string::npos) ADD_FAILURE() << "the program reported:\n" << errorOutput;
}

}  // namespace tixing::testing
