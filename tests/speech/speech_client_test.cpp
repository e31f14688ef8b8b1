/*
 * Checks the speech client at the level of its HTTP requests: the fields it sends, how it reuses
 * and renews its token and connection, and how it treats error replies. A test calls synthesize on
 * a client, which fetches a token where it has none to reuse, posts the text and returns the audio
 * or throws; the test then reads from SpeechDouble what arrived. Clients here are short-lived, so
 * what lasts between two calls lives in sharedServiceState, which SetUp clears.
 */
#include "platform/speech/speech_client.h"

#include "platform/speech/http_post.h"
#include "platform/speech/shared_service_state.h"
#include "platform/speech/speech_error.h"
#include "tests/speech/speech_double.h"
#include "tests/speech/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>

namespace tixing::platform::speech {
namespace {

using testing::DoubleFailure;
using testing::RecordedRequest;
using testing::SpeechDouble;
using namespace std::chrono_literals;

const SpeechCredentials credentials{"12345678", "apiKey0123456789abcdefgh", "secretKey0123456789abcdef0123456"};

class SpeechClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initHttp(); }
    // Every test starts as the process's first announcement does, with no token and no connection.
    void SetUp() override { sharedServiceState().forgetEverything(); }

    SpeechClient client() const { return clientOf(service_); }
    // Returns a new client at each call, so a token or connection that is reused between calls
    // cannot have been kept in the client object.
    static SpeechClient clientOf(const SpeechDouble& service, const SpeechCredentials& with = credentials) {
        return SpeechClient(with, {service.tokenUrl(), service.synthesisUrl()});
    }

    // Must be declared before service_, whose initialiser reads it.
    const std::string mp3_ = testing::readWholeFile(testing::testMp3Path());
    SpeechDouble service_{mp3_};
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// Pairs are ordered by name and then by value, so the comparison ignores the order of the form
// fields but still fails on an extra, missing or repeated one.
Fields sorted(Fields fields) {
    std::ranges::sort(fields);
    return fields;
}

TEST_F(SpeechClientTest, RequestsCarryExactlyTheServiceFields) {
    const std::string audio = client().synthesize("任务部署完成！");
    EXPECT_EQ(audio, mp3_);

    const auto tokens = service_.requestsTo(SpeechDouble::tokenPath);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].method, "POST");
    // The secret goes in the body only, never in a URL that some proxy or log might keep.
    EXPECT_EQ(tokens[0].target, SpeechDouble::tokenPath);
    EXPECT_EQ(tokens[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(sorted(tokens[0].fields), sorted({{"grant_type", "client_credentials"},
                                                {"client_id", credentials.apiKey},
                                                {"client_secret", credentials.secretKey}}));

    const auto syntheses = service_.requestsTo(SpeechDouble::synthesisPath);
    ASSERT_EQ(syntheses.size(), 1u);
    const RecordedRequest& synthesis = syntheses[0];
    EXPECT_EQ(synthesis.method, "POST");
    EXPECT_EQ(synthesis.target, SpeechDouble::synthesisPath);
    EXPECT_EQ(synthesis.contentType, "application/x-www-form-urlencoded");
    // The values of tex and cuid are copied from the request itself, so the list below checks just
    // that each is present once: were one absent, the expected list would be a field longer. The
    // text is checked through decodedText, and the cuid has a test of its own.
    const std::string cuid = synthesis.field("cuid").value_or("");
    EXPECT_EQ(sorted(synthesis.fields), sorted({{"tex", synthesis.field("tex").value_or("")},
                                                {"tok", SpeechDouble::issuedToken},
                                                {"cuid", cuid},
                                                {"ctp", "1"},
                                                {"lan", "zh"},
                                                {"spd", "5"},
                                                {"pit", "3"},
                                                {"vol", "5"},
                                                {"per", "4"},
                                                {"aue", "3"}}));
    EXPECT_EQ(synthesis.decodedText(), "任务部署完成！");
}

TEST_F(SpeechClientTest, TextArrivesByteExact) {
    // The samples hold characters with a meaning in form encoding. "%41" would arrive as "A" if it
    // were decoded once too often, and a bare "+" would turn into a space. The empty text still
    // has to produce a request, as four are expected.
    const std::string texts[] = {"任务部署完成！", "", "a+b&c=d 100%", "%41 ~*'()\n第二行\t"};
    for (const std::string& text : texts) client().synthesize(text);

    const auto syntheses = service_.requestsTo(SpeechDouble::synthesisPath);
    ASSERT_EQ(syntheses.size(), std::size(texts));
    for (std::size_t i = 0; i < syntheses.size(); ++i) {
        EXPECT_EQ(syntheses[i].decodedText(), texts[i]) << "raw body: " << syntheses[i].body;
    }
}

TEST_F(SpeechClientTest, ClientIdIsStableShortAndRevealsNothing) {
    client().synthesize("一");
    SpeechClient(credentials, {service_.tokenUrl(), service_.synthesisUrl()}).synthesize("二");
    const auto syntheses = service_.requestsTo(SpeechDouble::synthesisPath);
    ASSERT_EQ(syntheses.size(), 2u);
    const std::string cuid = syntheses[0].field("cuid").value_or("");
    EXPECT_EQ(syntheses[1].field("cuid"), cuid);
    EXPECT_FALSE(cuid.empty());
    EXPECT_LE(cuid.size(), 60u);
    for (const std::string& secret : {credentials.appId, credentials.apiKey, credentials.secretKey}) {
        EXPECT_EQ(cuid.find(secret), std::string::npos);
    }
    std::string machineId;
    std::getline(std::ifstream("/etc/machine-id"), machineId);
    // The file may be missing or empty, and find("") succeeds at position 0, so without this guard
    // the check would fail on such a machine.
    if (!machineId.empty()) {
        EXPECT_EQ(cuid.find(machineId), std::string::npos);
    }
}

TEST_F(SpeechClientTest, OneTokenAndOneConnectionServeManyAnnouncements) {
    // The counter runs on through the process, so differences are compared. Three announcements
    // make 1 token request and 3 syntheses, and the one client port shows that these 4 requests
    // shared a connection.
    const auto socketsBefore = sharedServiceState().socketsOpened();
    for (const char* text : {"一", "二", "三"}) EXPECT_EQ(client().synthesize(text), mp3_);

    EXPECT_EQ(service_.requestsTo(SpeechDouble::tokenPath).size(), 1u);
    EXPECT_EQ(service_.requestsTo(SpeechDouble::synthesisPath).size(), 3u);
    std::set<int> clientPorts;
    for (const RecordedRequest& request : service_.requests()) clientPorts.insert(request.clientPort);
    EXPECT_EQ(clientPorts.size(), 1u) << "the requests came on as many connections";
    EXPECT_EQ(sharedServiceState().socketsOpened() - socketsBefore, 1u);

    // A changed key has a token of its own.
    SpeechCredentials otherKey = credentials;
    otherKey.apiKey = "otherApiKey0123456789abc";
    clientOf(service_, otherKey).synthesize("四");
    // The list still holds the first key's token request, so the new key's is the second entry.
    const auto tokens = service_.requestsTo(SpeechDouble::tokenPath);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].field("client_id"), otherKey.apiKey);
}

// The service closes connections left idle for a minute or so; the next announcement must not fail
// on the kept one.
TEST_F(SpeechClientTest, AConnectionTheServiceHasClosedIsReplaced) {
    const auto socketsBefore = sharedServiceState().socketsOpened();
    EXPECT_EQ(client().synthesize("一"), mp3_);
    service_.closeOpenConnections();
    EXPECT_EQ(client().synthesize("二"), mp3_);

    const auto syntheses = service_.requestsTo(SpeechDouble::synthesisPath);
    ASSERT_EQ(syntheses.size(), 2u);
    // The client port tells connections apart: one socket for the first announcement and one for
    // its replacement make the 2 counted below.
    EXPECT_NE(syntheses[0].clientPort, syntheses[1].clientPort);
    EXPECT_EQ(sharedServiceState().socketsOpened() - socketsBefore, 2u);
}

// For the kept token that is refused, the first announcement takes 1 token request and 1
// synthesis; the second has its synthesis refused, fetches a new token and repeats it, which makes
// 2 and 3. When the fresh token is refused too, a single announcement makes 2 and 2 and then
// throws.
TEST_F(SpeechClientTest, TokensAreFetchedAgainWhenTheServiceSaysTheirTimeIsUp) {
    const struct {
        const char* name;
        DoubleFailure failure;
        int announcements;
        std::size_t tokenRequests, synthesisRequests;
        bool spoken;  // each announcement gets its audio
    } cases[] = {
        {"a token that expires within minutes is not kept", DoubleFailure::tokenShortLived, 2, 2, 2, true},
        {"a kept token refused with err_no 502", DoubleFailure::tokenExpiresAfterOneUse, 2, 2, 3, true},
        {"a kept token refused with HTTP 401", DoubleFailure::tokenExpiresAfterOneUseHttp401, 2, 2, 3, true},
        {"even a fresh token refused: one retry, no more", DoubleFailure::synthesisErrorJson, 1, 2, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sharedServiceState().forgetEverything();
        // A double for each case starts the request counts at zero, so the table can give absolute
        // numbers.
        SpeechDouble service(mp3_);
        service.setFailure(c.failure);
        for (int i = 0; i < c.announcements; ++i) {
            if (c.spoken) {
                EXPECT_EQ(clientOf(service).synthesize("任务部署完成！"), mp3_);
            } else {
                EXPECT_THROW(clientOf(service).synthesize("任务部署完成！"), SpeechError);
            }
        }
        EXPECT_EQ(service.requestsTo(SpeechDouble::tokenPath).size(), c.tokenRequests);
        const auto syntheses = service.requestsTo(SpeechDouble::synthesisPath);
        ASSERT_EQ(syntheses.size(), c.synthesisRequests);
        // Each try after a refusal carries the newest token, never the refused one again.
        const auto lastTwo = syntheses.end() - 2;
        EXPECT_NE(lastTwo[0].field("tok"), lastTwo[1].field("tok"));
    }
}

TEST_F(SpeechClientTest, HugeNestedErrorReplyEndsQuicklyInBoundedMemory) {
    service_.setFailure(DoubleFailure::synthesisNestedErrorJson);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    // Written out instead of EXPECT_THROW so that the message can be compared: it names the HTTP
    // status and repeats nothing from the huge reply.
    try {
        client().synthesize("任务部署完成！");
        ADD_FAILURE() << "an error reply was taken for audio";
    } catch (const SpeechError& error) {
        EXPECT_STREQ(error.what(), "the speech service answered without audio (HTTP 200)");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // The reply itself is 16 MiB; parsing it as JSON took over a gibibyte.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "KiB more at the peak";
}

}  // namespace
}  // namespace tixing::platform::speech
