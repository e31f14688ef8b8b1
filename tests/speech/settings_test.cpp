/*
 * Reads the speech settings under a controlled environment and checks what each reader makes of
 * it. Credentials come from environment variables and a configuration file, merged key by key,
 * with a warning on stderr when the file is unsuitable; the other settings come from the
 * environment alone. The readers look at the environment on every call, so a test sets a variable,
 * calls the reader and compares. The fixture first points HOME at an empty directory and unsets
 * the speech variables, so that the developer's own settings play no part.
 */
#include "platform/settings.h"

#include "tests/speech/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace tixing::platform {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

// Every test starts from a home without a configuration and no speech variables set.
class SettingsTest : public ::testing::Test {
protected:
    // Keeps the ScopedEnvironment in the fixture, since a local one would end as this function
    // returns. Nothing as the value means unset.
    void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
        environment_.push_back(std::make_unique<ScopedEnvironment>(name, value));
    }
    // Sets mode 0600 explicitly, because the mode of a new file depends on the umask and a file
    // that others can read brings a warning. The stream is a temporary, so the text is on disk
    // before the mode changes.
    void writeConfig(const std::string& text) {
        std::filesystem::create_directories(home_.path() / ".config/tixing");
        std::ofstream(home_.path() / ".config/tixing/speech.conf") << text;
        std::filesystem::permissions(home_.path() / ".config/tixing/speech.conf",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    // Declared before environment_ and so destroyed after it: HOME stops pointing here before the
    // directory goes.
    TemporaryDirectory home_;
    std::vector<std::unique_ptr<ScopedEnvironment>> environment_;

    void SetUp() override {
        setEnvironment("HOME", home_.path().string());
        for (const char* name :
             {"XDG_CONFIG_HOME", "TIXING_APP_ID", "TIXING_API_KEY", "TIXING_SECRET_KEY", "TIXING_TOKEN_URL",
              "TIXING_TTS_URL", "TIXING_AUDIO_SINK", "TIXING_SPEECH_TIMEOUT_MS", "TIXING_SPEECH"}) {
            setEnvironment(name, std::nullopt);
        }
    }
};

// What stands where the configuration file is looked for, holding the case's text.
enum class ConfigKind {
    privateFile,       // a regular file that only its owner can read
    readableByOthers,  // mode 644
    fifo,              // a FIFO with the text waiting in it, and a writer that never closes it
    link,              // a symbolic link to a private file elsewhere
};

// The three expected values are either all given or all absent; the test looks at expectedAppId
// alone to tell whether reading must fail.
struct CredentialCase {
    const char* name;
    std::optional<std::string> config;                                            // the file's text, if there is one
    std::optional<std::string> appId, apiKey, secretKey;                          // the environment
    std::optional<std::string> expectedAppId, expectedApiKey, expectedSecretKey;  // nothing: throws
    ConfigKind kind = ConfigKind::privateFile;
    const char* warning = nullptr;  // what a line on stderr must say; nothing: no line at all
};

// A file's text padded with a comment to exactly size bytes.
std::string paddedTo(std::string text, std::size_t size) {
    // The text must end with a line break, so that the # opens a comment line of its own, and must
    // be at least two bytes shorter than size, or resize would cut it. For 65536 bytes, the 32
    // bytes of the three keys and the # are filled up with x to 65535, and the final line break
    // makes 65536.
    text += '#';
    text.resize(size - 1, 'x');
    return text + '\n';
}

TEST_F(SettingsTest, CredentialsComeFromTheEnvironmentElseTheConfigFile) {
    // Each line tries one thing: a CRLF ending, blanks around key and value, a commented-out key
    // before the real one, and a key nobody asks for. The keys have no TIXING_ prefix here, unlike
    // the variables.
    const std::string config =
        "# the speech service\n"
        "\n"
        "APP_ID=12345678\r\n"
        "  API_KEY = fileApiKey0123456789abcd  \n"
        "#SECRET_KEY=commentedOut\n"
        "SECRET_KEY=fileSecretKey0123456789abcdef012\n"
        "UNRELATED=ignored\n";
    // In the shell-style row the file holds "a\"b\\c\d\$", which reads as a"b\c\d$: a backslash
    // goes before a quote, a backslash or a dollar sign, and stays before d. The empty SECRET_KEY
    // in that row does not keep the later line from supplying 3. In the next row nothing is
    // unquoted: '1 has no closing quote, the last quote of "2\" is escaped, and '3'4' has a quote
    // inside. The rows with a warning differ from a readable file in one respect each, so that
    // respect is what the warning must name.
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
        {"as a shell script writes it: quoted, exported",
         "export APP_ID='1 2'\n"
         "export\tAPI_KEY=\"a\\\"b\\\\c\\d\\$\"\n"
         "SECRET_KEY=\"\"\n"
         "export  SECRET_KEY = '3'\n",
         std::nullopt, std::nullopt, std::nullopt, "1 2", "a\"b\\c\\d$", "3"},
        {"quotes that do not enclose the whole value are kept",
         "APP_ID='1\nAPI_KEY=\"2\\\"\nSECRET_KEY='3'4'\n", std::nullopt, std::nullopt, std::nullopt, "'1",
         "\"2\\\"", "'3'4'"},
        {"a key that only starts with export is no key", "exportAPP_ID=1\nAPI_KEY=2\nSECRET_KEY=3\n", std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a byte-order mark is skipped",
         "\xEF\xBB\xBF"
         "APP_ID=1\nAPI_KEY=2\nSECRET_KEY=3\n",
         std::nullopt, std::nullopt, std::nullopt, "1", "2", "3"},
        {"exactly 64 KiB is read", paddedTo("APP_ID=1\nAPI_KEY=2\nSECRET_KEY=3\n", 64 * 1024), std::nullopt,
         std::nullopt, std::nullopt, "1", "2", "3"},
        {"a byte over 64 KiB is not", paddedTo("APP_ID=1\nAPI_KEY=2\nSECRET_KEY=3\n", 64 * 1024 + 1), std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, ConfigKind::privateFile,
         "larger than 64 KiB"},
        {"a FIFO is neither waited on nor read", "APP_ID=1\nAPI_KEY=2\nSECRET_KEY=3\n", std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, ConfigKind::fifo, "not a regular file"},
        {"a link is not followed", "APP_ID=1\nAPI_KEY=2\nSECRET_KEY=3\n", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, ConfigKind::link, "symbolic link"},
        {"a file others can read is read, with a warning", "APP_ID=1\nAPI_KEY=2\nSECRET_KEY=3\n", std::nullopt,
         std::nullopt, std::nullopt, "1", "2", "3", ConfigKind::readableByOthers, "chmod 600"},
    };
    const std::filesystem::path path = home_.path() / ".config/tixing/speech.conf";
    for (const CredentialCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All the rows use the same path, and a warning already printed for an earlier one must
        // not silence this one.
        forgetPrintedConfigWarnings();
        // Clears away the file, link or FIFO of the row before. A link is removed as itself, so
        // its target outside .config stays.
        std::filesystem::remove_all(home_.path() / ".config");
        std::optional<int> fifoWriter;
        if (c.config) {
            writeConfig(*c.config);
            if (c.kind == ConfigKind::readableByOthers) {
                // Adds to the 0600 that writeConfig set, which gives 0644.
                std::filesystem::permissions(path,
                                             std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                                             std::filesystem::perm_options::add);
            } else if (c.kind == ConfigKind::link) {
                const std::filesystem::path target = home_.path() / "elsewhere.conf";
                // Renaming keeps the mode at 0600, so the link itself is the only ground for
                // refusing the file.
                std::filesystem::rename(path, target);
                std::filesystem::create_symlink(target, path);
            } else if (c.kind == ConfigKind::fifo) {
                std::filesystem::remove(path);
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                // Opened for reading and writing because, on Linux, this succeeds at once with no
                // reader present, where a write-only non-blocking open would fail. As long as it
                // stays open, a reader that waited for the end of the file would never see it.
                fifoWriter = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
                ASSERT_GE(*fifoWriter, 0);
                ASSERT_EQ(::write(*fifoWriter, c.config->data(), c.config->size()),
                          static_cast<ssize_t>(c.config->size()));
            }
        }
        // These last for one row and lie over the fixture's unset variables; a row without a value
        // leaves the variable unset.
        ScopedEnvironment appId("TIXING_APP_ID", c.appId);
        ScopedEnvironment apiKey("TIXING_API_KEY", c.apiKey);
        ScopedEnvironment secretKey("TIXING_SECRET_KEY", c.secretKey);
        std::optional<SpeechCredentials> credentials;
        // The exception is caught inside so that every capture is also ended: GoogleTest allows
        // one capture of stderr at a time, and the next call starts another.
        const auto read = [&credentials] {
            ::testing::internal::CaptureStderr();
            try {
                credentials = readSpeechCredentials();
            } catch (const std::runtime_error&) {
                // Drops what an earlier call may have found, so a failure on the second read
                // cannot hide behind the first. The values compared below are those of the second
                // read.
                credentials.reset();
            }
            return ::testing::internal::GetCapturedStderr();
        };
        const std::string warned = read();
        // The file is read for every announcement, but a warning is printed once in a run.
        EXPECT_EQ(read(), "") << "warned again";
        // Only now, after both reads, so that each of them met a FIFO with a writer.
        if (fifoWriter) ::close(*fifoWriter);

        if (c.warning) {
            EXPECT_NE(warned.find(c.warning), std::string::npos) << warned;
            EXPECT_NE(warned.find(path.string()), std::string::npos) << warned;
            // One line break means one line: a row must not bring a second warning along with the
            // expected one.
            EXPECT_EQ(std::ranges::count(warned, '\n'), 1) << warned;
        } else {
            EXPECT_EQ(warned, "");
        }
        if (!c.expectedAppId) {
            EXPECT_FALSE(credentials) << "found credentials";
            // Leaves before the expected values are dereferenced, as they are absent in this row.
            continue;
        }
        // ASSERT and not EXPECT, because the lines below dereference the result.
        ASSERT_TRUE(credentials) << "found no credentials";
        EXPECT_EQ(credentials->appId, *c.expectedAppId);
        EXPECT_EQ(credentials->apiKey, *c.expectedApiKey);
        EXPECT_EQ(credentials->secretKey, *c.expectedSecretKey);
    }
}

// Only the path is worked out here: neither the file nor /somewhere/config has to exist.
TEST_F(SettingsTest, ConfigFileFollowsXdgConfigHome) {
    EXPECT_EQ(speechConfigFile(), (home_.path() / ".config/tixing/speech.conf").string());
    {
        ScopedEnvironment xdg("XDG_CONFIG_HOME", "/somewhere/config");
        EXPECT_EQ(speechConfigFile(), "/somewhere/config/tixing/speech.conf");
    }
    {
        // A relative directory would depend on where the program was started, so it counts as
        // unset and the path under HOME comes back.
        ScopedEnvironment xdg("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(speechConfigFile(), (home_.path() / ".config/tixing/speech.conf").string());
    }
}

TEST_F(SettingsTest, EndpointsAndSinkHaveDefaultsAndFollowTheEnvironment) {
    EXPECT_EQ(readSpeechEndpoints().tokenUrl, "https://aip.baidubce.com/oauth/2.0/token");
    EXPECT_EQ(readSpeechEndpoints().synthesisUrl, "https://tsn.baidu.com/text2audio");
    // Without the variable there is no sink description at all, which callers can tell from one
    // that was set.
    EXPECT_EQ(readAudioSink(), std::nullopt);

    // Set after the defaults were read in the same process, so a reader that kept its first answer
    // would fail below.
    setEnvironment("TIXING_TOKEN_URL", "http://127.0.0.1:1/token");
    setEnvironment("TIXING_TTS_URL", "http://127.0.0.1:1/tts");
    setEnvironment("TIXING_AUDIO_SINK", "fakesink sync=true");
    EXPECT_EQ(readSpeechEndpoints().tokenUrl, "http://127.0.0.1:1/token");
    EXPECT_EQ(readSpeechEndpoints().synthesisUrl, "http://127.0.0.1:1/tts");
    EXPECT_EQ(readAudioSink(), "fakesink sync=true");
}

// Case is ignored but nothing else is: a leading space makes " off" an unknown word, and neither
// none nor 0 stands for off. Any unknown word means automatic, so a misspelt off does not silence
// the program.
TEST_F(SettingsTest, VoiceChoiceIsOneOfFourWordsInAnyCaseElseAutomatic) {
    const struct {
        std::optional<std::string> value;
        VoiceChoice expected;
    } cases[] = {
        {std::nullopt, VoiceChoice::automatic},
        {"", VoiceChoice::automatic},
        {"auto", VoiceChoice::automatic},
        {"service", VoiceChoice::service},
        {"local", VoiceChoice::local},
        {"off", VoiceChoice::off},
        {"OFF", VoiceChoice::off},
        {"Local", VoiceChoice::local},
        {" off", VoiceChoice::automatic},
        {"none", VoiceChoice::automatic},
        {"0", VoiceChoice::automatic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("unset"));
        ScopedEnvironment speech("TIXING_SPEECH", c.value);
        EXPECT_EQ(readVoiceChoice(), c.expected);
    }
}

// The one value is an upper bound on both times, each of which also keeps its own: 10000 leaves
// connect at 5000 and brings total down to 10000, while 250 lowers both. Zero, negative numbers
// and text with anything after the digits are ignored as a whole, so 12abc is not taken as 12.
TEST_F(SettingsTest, TimeoutsCanOnlyBeShortened) {
    using std::chrono::milliseconds;
    const struct {
        std::optional<std::string> value;
        milliseconds connect, total;
    } cases[] = {
        {std::nullopt, milliseconds(5000), milliseconds(30000)}, {"250", milliseconds(250), milliseconds(250)},
        {"10000", milliseconds(5000), milliseconds(10000)},      {"600000", milliseconds(5000), milliseconds(30000)},
        {"0", milliseconds(5000), milliseconds(30000)},          {"-5", milliseconds(5000), milliseconds(30000)},
        {"12abc", milliseconds(5000), milliseconds(30000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("unset"));
        ScopedEnvironment timeout("TIXING_SPEECH_TIMEOUT_MS", c.value);
        EXPECT_EQ(readSpeechTimeouts().connect, c.connect);
        EXPECT_EQ(readSpeechTimeouts().total, c.total);
    }
}

// A number is brought into the range 1 to 64, so -3 gives 1 and 1000 gives 64. Zero therefore
// means the lowest limit here, where for the timeouts it means the default. What is not wholly a
// number, such as 8 with a space after it, gives 64.
TEST_F(SettingsTest, TheNoticeConnectionLimitCanOnlyBeLowered) {
    const struct {
        std::optional<std::string> value;
        std::size_t expected;
    } cases[] = {
        {std::nullopt, 64}, {"8", 8}, {"1", 1}, {"0", 1}, {"-3", 1}, {"1000", 64}, {"8 ", 64}, {"eight", 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("unset"));
        // The fixture does not unset this variable, so each row, the unset one included, has to
        // fix it for itself.
        ScopedEnvironment limit("TIXING_TEST_NOTICE_CONNECTIONS", c.value);
        EXPECT_EQ(readNoticeConnectionLimit(), c.expected);
    }
}

}  // namespace
}  // namespace tixing::platform
