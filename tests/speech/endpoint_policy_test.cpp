#include "platform/speech/endpoint_policy.h"

#include "platform/speech/http_post.h"
#include "platform/speech/speech_error.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tixing::platform::speech {
namespace {

TEST(EndpointPolicyTest, PlainHttpOnlyForLoopbackHosts) {
    const struct {
        const char* url;
        EndpointKind kind;
    } cases[] = {
        {"https://tsn.baidu.com/text2audio", EndpointKind::secure},
        {"HTTPS://aip.baidubce.com/oauth/2.0/token", EndpointKind::secure},
        {"http://127.0.0.1:8080/token", EndpointKind::loopback},
        {"http://127.200.3.4/token", EndpointKind::loopback},
        {"http://localhost:9/tts", EndpointKind::loopback},
        {"http://LocalHost/tts", EndpointKind::loopback},
        {"http://[::1]:9/tts", EndpointKind::loopback},
        {"http://[0:0:0:0:0:0:0:1]/tts", EndpointKind::loopback},
        {"http://tsn.baidu.com/text2audio", EndpointKind::refused},
        {"http://128.0.0.1/tts", EndpointKind::refused},
        {"http://10.0.0.1/tts", EndpointKind::refused},
        {"http://localhost.example.com/tts", EndpointKind::refused},
        {"http://127.0.0.1.example.com/tts", EndpointKind::refused},
        {"http://[::2]/tts", EndpointKind::refused},
        {"ftp://127.0.0.1/tts", EndpointKind::refused},
        {"file:///etc/passwd", EndpointKind::refused},
        {"not a url", EndpointKind::refused},
        {"", EndpointKind::refused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifyEndpoint(c.url), c.kind) << c.url;
    }
}

TEST(EndpointPolicyTest, RefusedEndpointIsNeverContacted) {
    // TEST-NET-1 is unroutable: were it contacted, this would take the connect timeout, not return at once.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(postForm("http://192.0.2.1/token", "a=b", PostLimits{}), SpeechError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace tixing::platform::speech
