/*
 * Checks which service addresses may be used, first as a pure classification and then at the point
 * where a request would leave. Any https address is secure, plain http is accepted for this
 * machine's own loopback addresses, and the rest is refused. The second test runs postForm against
 * a live SpeechDouble and shows that a refusal comes before any socket is opened.
 */
#include "platform/speech/endpoint_policy.h"

#include "platform/speech/http_post.h"
#include "platform/speech/shared_service_state.h"
#include "platform/speech/speech_error.h"
#include "tests/speech/speech_double.h"
#include "tests/speech/test_support.h"

#include <gtest/gtest.h>

namespace tixing::platform::speech {
namespace {

using testing::SpeechDouble;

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
        {"http://speech.localhost/tts", EndpointKind::refused},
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
    // Each of these would reach the double on this machine, were it contacted at all: curl takes
    // names under .localhost to be loopback without asking a resolver.
    testing::SpeechDouble service(testing::readWholeFile(testing::testMp3Path()));
    const std::string port = std::to_string(service.port());
    SharedServiceState& shared = sharedServiceState();
    // The shared state outlives this test, so the count is compared with its value here and not
    // with zero.
    const auto socketsBefore = shared.socketsOpened();
    for (const std::string& url : {"http://speech.localhost:" + port + SpeechDouble::tokenPath,
                                   "ftp://127.0.0.1:" + port + SpeechDouble::tokenPath}) {
        // The lease ends with each turn of the loop, before the next address takes one.
        const ConnectionLease connection = shared.leaseConnection();
        EXPECT_THROW(postForm(*connection, url, "a=b", PostLimits{}), SpeechError) << url;
    }
    // The request log alone would not be enough: an FTP client waits for the server's greeting
    // before it sends anything, so such a contact could leave no request behind. The socket count
    // would show it.
    EXPECT_EQ(shared.socketsOpened(), socketsBefore);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace tixing::platform::speech
