#include "platform/settings.h"

#include "tests/speech/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace tixing::platform {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

// Every test starts from a home without a configuration and no speech variables set.
class SettingsTest : public ::testing::Test {
protected:
    void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
        environment_.push_back(std::make_unique<ScopedEnvironment>(name, value));
    }
    void writeConfig(const std::string& text) {
        std::filesystem::create_directories(home_.path() / ".config/tixing");
        std::ofstream(home_.path() / ".config/tixing/speech.conf") << text;
    }

    TemporaryDirectory home_;
    std::vector<std::unique_ptr<ScopedEnvironment>> environment_;

    void SetUp() override {
        setEnvironment("HOME", home_.path().string());
        for (const char* name : {"XDG_CONFIG_HOME", "TIXING_APP_ID", "TIXING_API_KEY", "TIXING_SECRET_KEY",
                                 "TIXING_TOKEN_URL", "TIXING_TTS_URL", "TIXING_AUDIO_SINK",
                                 "TIXING_SPEECH_TIMEOUT_MS", "TIXING_SPEECH"}) {
            setEnvironment(name, std::nullopt);
        }
    }
};

struct CredentialCase {
    const char* name;
    std::optional<std::string> config;  // the file's text, if there is one
    std::optional<std::string> appId, apiKey, secretKey;  // the environment
    std::optional<std::string> expectedAppId, expectedApiKey, expectedSecretKey;  // nothing: throws
};

TEST_F(SettingsTest, CredentialsComeFromTheEnvironmentElseTheConfigFile) {
    const std::string config =
        "# the speech service\n"
        "\n"
        "APP_ID=12345678\r\n"
        "  API_KEY = fileApiKey0123456789abcd  \n"
        "#SECRET_KEY=commentedOut\n"
        "SECRET_KEY=fileSecretKey0123456789abcdef012\n"
        "UNRELATED=ignored\n";
    const CredentialCase cases[] = {
        {"environment only", std::nullopt, "87654321", "envApi", "envSecret", "87654321", "envApi", "envSecret"},
        {"file only, with comments, blanks and CRLF", config, std::nullopt, std::nullopt, std::nullopt, "12345678",
         "fileApiKey0123456789abcd", "fileSecretKey0123456789abcdef012"},
        {"environment wins, key by key", config, std::nullopt, "envApi", std::nullopt, "12345678", "envApi",
         "fileSecretKey0123456789abcdef012"},
        {"an empty variable counts as unset", config, "", std::nullopt, std::nullopt, "12345678",
         "fileApiKey0123456789abcd", "fileSecretKey0123456789abcdef012"},
        {"nothing anywhere", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"one missing", "APP_ID=1\nAPI_KEY=2\n", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"a commented-out key is missing", "APP_ID=1\nAPI_KEY=2\n# SECRET_KEY=3\n", std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const CredentialCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home_.path() / ".config");
        if (c.config) writeConfig(*c.config);
        ScopedEnvironment appId("TIXING_APP_ID", c.appId);
        ScopedEnvironment apiKey("TIXING_API_KEY", c.apiKey);
        ScopedEnvironment secretKey("TIXING_SECRET_KEY", c.secretKey);
        if (!c.expectedAppId) {
            EXPECT_THROW(readSpeechCredentials(), std::runtime_error);
            continue;
        }
        const SpeechCredentials credentials = readSpeechCredentials();
        EXPECT_EQ(credentials.appId, *c.expectedAppId);
        EXPECT_EQ(credentials.apiKey, *c.expectedApiKey);
        EXPECT_EQ(credentials.secretKey, *c.expectedSecretKey);
    }
}

TEST_F(SettingsTest, ConfigFileFollowsXdgConfigHome) {
    EXPECT_EQ(speechConfigFile(), (home_.path() / ".config/tixing/speech.conf").string());
    {
        ScopedEnvironment xdg("XDG_CONFIG_HOME", "/somewhere/config");
        EXPECT_EQ(speechConfigFile(), "/somewhere/config/tixing/speech.conf");
    }
    {
        ScopedEnvironment xdg("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(speechConfigFile(), (home_.path() / ".config/tixing/speech.conf").string());
    }
}

TEST_F(SettingsTest, EndpointsAndSinkHaveDefaultsAndFollowTheEnvironment) {
    EXPECT_EQ(readSpeechEndpoints().tokenUrl, "https://aip.baidubce.com/oauth/2.0/token");
    EXPECT_EQ(readSpeechEndpoints().synthesisUrl, "https://tsn.baidu.com/text2audio");
    EXPECT_EQ(readAudioSink(), std::nullopt);

    setEnvironment("TIXING_TOKEN_URL", "http://127.0.0.1:1/token");
    setEnvironment("TIXING_TTS_URL", "http://127.0.0.1:1/tts");
    setEnvironment("TIXING_AUDIO_SINK", "fakesink sync=true");
    EXPECT_EQ(readSpeechEndpoints().tokenUrl, "http://127.0.0.1:1/token");
    EXPECT_EQ(readSpeechEndpoints().synthesisUrl, "http://127.0.0.1:1/tts");
    EXPECT_EQ(readAudioSink(), "fakesink sync=true");
}

TEST_F(SettingsTest, VoiceChoiceIsOneOfFourWordsInAnyCaseElseAutomatic) {
    const struct {
        std::optional<std::string> value;
        VoiceChoice expected;
    } cases[] = {
        {std::nullopt, VoiceChoice::automatic}, {"", VoiceChoice::automatic},    {"auto", VoiceChoice::automatic},
        {"service", VoiceChoice::service},      {"local", VoiceChoice::local},   {"off", VoiceChoice::off},
        {"OFF", VoiceChoice::off},              {"Local", VoiceChoice::local},   {" off", VoiceChoice::automatic},
        {"none", VoiceChoice::automatic},       {"0", VoiceChoice::automatic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("unset"));
        ScopedEnvironment speech("TIXING_SPEECH", c.value);
        EXPECT_EQ(readVoiceChoice(), c.expected);
    }
}

TEST_F(SettingsTest, TimeoutsCanOnlyBeShortened) {
    using std::chrono::milliseconds;
    const struct {
        std::optional<std::string> value;
        milliseconds connect, total;
    } cases[] = {
        {std::nullopt, milliseconds(5000), milliseconds(30000)},
        {"250", milliseconds(250), milliseconds(250)},
        {"10000", milliseconds(5000), milliseconds(10000)},
        {"600000", milliseconds(5000), milliseconds(30000)},
        {"0", milliseconds(5000), milliseconds(30000)},
        {"-5", milliseconds(5000), milliseconds(30000)},
        {"12abc", milliseconds(5000), milliseconds(30000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("unset"));
        ScopedEnvironment timeout("TIXING_SPEECH_TIMEOUT_MS", c.value);
        EXPECT_EQ(readSpeechTimeouts().connect, c.connect);
        EXPECT_EQ(readSpeechTimeouts().total, c.total);
    }
}

}  // namespace
}  // namespace tixing::platform
