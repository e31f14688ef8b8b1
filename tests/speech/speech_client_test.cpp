#include "platform/speech/speech_client.h"

#include "platform/speech/http_post.h"
#include "tests/speech/speech_double.h"
#include "tests/speech/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace tixing::platform::speech {
namespace {

using testing::RecordedRequest;
using testing::SpeechDouble;

const SpeechCredentials credentials{"12345678", "apiKey0123456789abcdefgh", "secretKey0123456789abcdef0123456"};

class SpeechClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initHttp(); }

    SpeechClient client() const {
        return SpeechClient(credentials, {service_.tokenUrl(), service_.synthesisUrl()});
    }

    const std::string mp3_ = testing::readWholeFile(testing::testMp3Path());
    SpeechDouble service_{mp3_};
};

using Fields = std::vector<std::pair<std::string, std::string>>;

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
    if (!machineId.empty()) {
        EXPECT_EQ(cuid.find(machineId), std::string::npos);
    }
}

}  // namespace
}  // namespace tixing::platform::speech
