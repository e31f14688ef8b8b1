/*
 * Speaks whole announcements against a loopback double of the speech service and checks what comes
 * of them: sound, requests, files and printed text. SpeakTest points the program's environment
 * variables at the double and at temporary directories, and tests lay further overrides on top for
 * the length of one case. Speech starts through speakInProcess, which blocks until the
 * announcement has been played, or throws. The speech path keeps its token and connection in
 * process-wide state, so SetUp clears that state before a test, and a loop whose cases need a new
 * token request has to clear it again.
 */
#include "services/speak.h"

#include "platform/audio/audio_player.h"
#include "platform/settings.h"
#include "platform/speech/http_post.h"
#include "platform/voice/voice_entries.h"
#include "tests/speech/captured_sound.h"
#include "platform/speech/shared_service_state.h"
#include "tests/speech/media_duration.h"
#include "tests/speech/speech_double.h"
#include "tests/speech/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace tixing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing::DoubleFailure;
using testing::ScopedEnvironment;
using testing::SpeechDouble;
using testing::TemporaryDirectory;
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A loopback port that is bound but never listens: connecting to it is refused at once.
class RefusingPort {
public:
    // The zeroed address leaves sin_port at 0, which makes the kernel choose a free port at bind;
    // getsockname then reads back which one. The descriptor stays open as long as the object
    // lives, so the port cannot pass to another process that might listen on it.
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot bind a loopback port");
        }
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    // A copy would close the same descriptor a second time, perhaps after its number had been
    // given to another file.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/oauth/2.0/token"; }

private:
    int fd_;
    int port_ = 0;
};

// "speak" N ".mp3" with N from 1 to 19, written plainly.
bool isAudioFileName(const std::string& name) {
    // The candidates are built with to_string, so there is no padding and nothing may stand before
    // or after: "speak7.mp3" passes, while "speak07.mp3", "speak0.mp3" and "speak20.mp3" do not.
    for (int n = 1; n <= 19; ++n) {
        if (name == "speak" + std::to_string(n) + ".mp3") return true;
    }
    return false;
}

std::string contentOf(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string rather than an error, so a deleted file
    // shows up as different content where the caller compares.
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

// Speaks as the program does, through the voice module's entries, here linked in rather than loaded.
void speakInProcess(const std::string& text) {
    speakWith(platform::voice::Voice(&platform::voice::voiceEntries), text);
}

// Each test speaks in a world of its own: a double of the service, an empty runtime directory, an
// empty configuration home and a working directory that nothing may touch.
class SpeakTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. HTTP and audio are initialised before the
    // test audio is measured; its length is kept in a static, as two tests measure their own time
    // against it.
    static void SetUpTestSuite() {
        platform::speech::initHttp();
        platform::audio::initAudio();
        audioDuration = testing::mediaDuration(testing::testMp3Path());
    }

    void SetUp() override {
        // The sink is a GStreamer fakesink, which drops the sound, but sync=true makes it keep to
        // the clock: playback lasts as long as the audio, and the tests that measure time depend
        // on that. Entries with nullopt are variables that must be absent, so that a setting in
        // the developer's own shell does not steer a test.
        for (const auto& [name, value] : Environment{
                 {"TIXING_APP_ID", "12345678"},
                 {"TIXING_API_KEY", "apiKey0123456789abcdefgh"},
                 {"TIXING_SECRET_KEY", "secretKey0123456789abcdef0123456"},
                 {"TIXING_TOKEN_URL", service_.tokenUrl()},
                 {"TIXING_TTS_URL", service_.synthesisUrl()},
                 {"TIXING_AUDIO_SINK", "fakesink sync=true"},
                 {"TIXING_SPEECH_TIMEOUT_MS", std::nullopt},
                 {"TIXING_SPEECH", std::nullopt},
                 {"XDG_RUNTIME_DIR", runtime_.path().string()},
                 {"XDG_CONFIG_HOME", config_.path().string()},
             }) {
            environment_.push_back(std::make_unique<ScopedEnvironment>(name, value));
        }
        workingDirectory_ = std::make_unique<testing::ScopedWorkingDirectory>(working_.path());
        // A token or connection kept from the previous test would belong to a double that no
        // longer exists.
        platform::speech::sharedServiceState().forgetEverything();
    }

    // Done ahead of the destruction of the members, so that the process is no longer inside
    // working_ when that directory goes away.
    void TearDown() override { workingDirectory_.reset(); }

    static inline std::chrono::nanoseconds audioDuration{};

    // Members are destroyed from the bottom up, so the environment guards end before the
    // directories and the double that their values point to.
    SpeechDouble service_{testing::readWholeFile(testing::testMp3Path())};
    TemporaryDirectory runtime_;
    TemporaryDirectory config_;
    TemporaryDirectory working_;
    TemporaryDirectory captures_;
    std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
    std::unique_ptr<testing::ScopedWorkingDirectory> workingDirectory_;
};

TEST_F(SpeakTest, ReturnsAfterTheAudioHasPlayedAndLeavesNoFile) {
    const auto start = Clock::now();
    speakInProcess("任务部署完成！");
    // The lower bound catches a speak that returns as soon as playback has started.
    EXPECT_GE(Clock::now() - start, audioDuration);

    const auto syntheses = service_.requestsTo(SpeechDouble::synthesisPath);
    ASSERT_EQ(syntheses.size(), 1u);
    EXPECT_EQ(syntheses[0].decodedText(), "任务部署完成！");
    EXPECT_TRUE(runtime_.contents().empty());
    EXPECT_TRUE(working_.contents().empty());
}

// Failures of every kind, and on the way a configuration file others can read: whatever the speech
// path says, it says without a credential or a token in it.
TEST_F(SpeakTest, FailuresEndSpeakWithinTheirBoundLeavingNoFileAndPrintingNoSecret) {
    const RefusingPort refusing;
    TemporaryDirectory readOnly;
    std::filesystem::permissions(readOnly.path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Permissions do not stop root; nobody can make a directory in /proc/self.
    const std::string unwritable = ::geteuid() == 0 ? "/proc/self" : readOnly.path().string();
    // Without a secret of its own, so that the case without credentials stays one.
    const std::string fileApiKey = "fileApiKey0123456789abcd";
    // The file can be read by others, which makes the program print advice with "chmod 600" in it;
    // finding that text at the end proves that output really was captured. Its API key differs
    // from the one in the environment, so a leak from either source is found by its own text.
    std::filesystem::create_directories(config_.path() / "tixing");
    std::ofstream(config_.path() / "tixing/speech.conf") << "APP_ID=87654321\nAPI_KEY=" << fileApiKey << "\n";
    std::filesystem::permissions(config_.path() / "tixing/speech.conf", std::filesystem::perms::owner_read |
                                                                            std::filesystem::perms::owner_write |
                                                                            std::filesystem::perms::others_read);

    // Each environment is laid over the fixture's for one case. The 300 ms timeouts go with a
    // bound of 3 s, so a case that ignores its timeout and waits much longer fails. The two cases
    // with sendsNothing must end before the token request: missing credentials and a missing place
    // for the audio have to be noticed ahead of any traffic.
    const struct {
        const char* name;
        DoubleFailure failure;
        Environment environment;
        std::chrono::milliseconds bound;
        // Whether the credentials must not even leave the process.
        bool sendsNothing = false;
    } cases[] = {
        {"credentials refused", DoubleFailure::tokenRefused, {}, 5s},
        {"token reply without access_token", DoubleFailure::tokenWithoutAccessToken, {}, 5s},
        {"JSON error instead of audio", DoubleFailure::synthesisErrorJson, {}, 5s},
        {"HTTP 500", DoubleFailure::synthesisHttp500, {}, 5s},
        {"reply not labelled audio", DoubleFailure::synthesisNotAudio, {}, 5s},
        {"audio that does not play", DoubleFailure::synthesisUnplayable, {}, 5s},
        {"reply over 16 MiB", DoubleFailure::synthesisOversized, {}, 5s},
        {"Ogg Vorbis labelled audio/x-anything", DoubleFailure::synthesisOggVorbis, {}, 5s},
        {"connection reset halfway through the audio", DoubleFailure::synthesisResetMidReply, {}, 5s},
        {"audio trickles in too slowly", DoubleFailure::synthesisTrickles, {{"TIXING_SPEECH_TIMEOUT_MS", "300"}}, 3s},
        {"connection refused", DoubleFailure::none, {{"TIXING_TOKEN_URL", refusing.url()}}, 5s},
        {"service stalls past the timeout", DoubleFailure::tokenStalls, {{"TIXING_SPEECH_TIMEOUT_MS", "300"}}, 3s},
        {"a credential missing", DoubleFailure::none, {{"TIXING_SECRET_KEY", std::nullopt}}, 5s, true},
        {"no writable directory for the audio",
         DoubleFailure::none,
         {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", unwritable}},
         5s,
         true},
        {"audio sink that cannot be made", DoubleFailure::none, {{"TIXING_AUDIO_SINK", "nosuchsinkanywhere"}}, 5s},
    };
    // Printed warnings are remembered, so one set off by an earlier test might not be printed
    // again, and the search for "chmod 600" below would then find nothing.
    platform::forgetPrintedConfigWarnings();
    std::string printed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A token kept from an earlier case could spare this one its token request, and the
        // failures set up at the token endpoint would then not be met.
        platform::speech::sharedServiceState().forgetEverything();
        service_.setFailure(c.failure);
        std::vector<std::unique_ptr<ScopedEnvironment>> overrides;
        for (const auto& [name, value] : c.environment) {
            overrides.push_back(std::make_unique<ScopedEnvironment>(name, value));
        }
        // The double's list of requests grows from case to case, so the check is for no increase
        // rather than for an empty list.
        const std::size_t requestsBefore = service_.requests().size();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const auto start = Clock::now();
        bool threw = false;
        // No exception may leave the loop before the captures are collected: gtest allows one
        // capture of a stream at a time and aborts when a second is started.
        try {
            speakInProcess("任务部署完成！");
        } catch (...) {
            threw = true;
        }
        const auto took = Clock::now() - start;
        // Both captures end before the first EXPECT, so that a failure message goes to the
        // terminal and not into the text that is searched for secrets.
        printed += ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(threw);
        EXPECT_LT(took, c.bound);
        if (c.sendsNothing) {
            EXPECT_EQ(service_.requests().size(), requestsBefore);
        }
        EXPECT_TRUE(runtime_.contents().empty());
        EXPECT_TRUE(readOnly.contents().empty());
        EXPECT_TRUE(working_.contents().empty());
    }
    EXPECT_NE(printed.find("chmod 600"), std::string::npos) << "nothing was printed to look through";
    // The overrides ended with their case, so getenv finds the fixture's values again, even for
    // the secret key that one case removed. A null pointer from an unset variable could not be
    // turned into a std::string.
    for (const std::string& secret : {std::string(getenv("TIXING_API_KEY")), std::string(getenv("TIXING_SECRET_KEY")),
                                      fileApiKey, std::string(SpeechDouble::issuedToken)}) {
        EXPECT_EQ(printed.find(secret), std::string::npos) << "printed: " << printed;
    }
}

// Neither endpoint is used unless both may be: the credentials are not sent to the one while the
// other is refused. Each refused address would reach the double, were it contacted at all.
TEST_F(SpeakTest, NothingIsSentWhenEitherEndpointIsRefused) {
    const std::string elsewhere = "http://speech.localhost:" + std::to_string(service_.port());
    platform::speech::SharedServiceState& shared = platform::speech::sharedServiceState();
    for (const char* variable : {"TIXING_TTS_URL", "TIXING_TOKEN_URL"}) {
        SCOPED_TRACE(variable);
        // With a std::string on one side the characters are compared; two const char pointers
        // would be compared by address.
        const std::string path =
            variable == std::string("TIXING_TTS_URL") ? SpeechDouble::synthesisPath : SpeechDouble::tokenPath;
        ScopedEnvironment refused(variable, elsewhere + path);
        // The socket counter also catches a connection that was opened but carried no request,
        // which the double's list of requests would not show.
        const auto socketsBefore = shared.socketsOpened();
        EXPECT_ANY_THROW(speakInProcess("任务部署完成！"));
        EXPECT_EQ(shared.socketsOpened(), socketsBefore);
        EXPECT_TRUE(service_.requests().empty());
        EXPECT_TRUE(runtime_.contents().empty());
    }
}

TEST_F(SpeakTest, TheVoiceFollowsTheSettingAndTheCredentials) {
    enum class Heard { service, local, nothing };
    const Environment noCredentials = {
        {"TIXING_APP_ID", std::nullopt}, {"TIXING_API_KEY", std::nullopt}, {"TIXING_SECRET_KEY", std::nullopt}};
    // The environment is taken by value, so noCredentials itself stays as it is and can serve
    // several cases.
    const auto with = [](Environment environment, std::pair<std::string, std::optional<std::string>> more) {
        environment.push_back(std::move(more));
        return environment;
    };
    // The local voice steps in when credentials are absent altogether, not when some are missing
    // and not when the service fails. "Auto" and "OFF" stand here to show that the setting is read
    // without regard to case.
    const struct {
        const char* name;
        Environment environment;
        DoubleFailure failure;
        Heard heard;
    } cases[] = {
        {"by default with credentials, the service", {}, DoubleFailure::none, Heard::service},
        {"by default without any credential, the local voice", noCredentials, DoubleFailure::none, Heard::local},
        {"by default, a failing service is not replaced", {}, DoubleFailure::synthesisHttp500, Heard::nothing},
        {"by default with some of the credentials, nothing",
         {{"TIXING_API_KEY", std::nullopt}},
         DoubleFailure::none,
         Heard::nothing},
        {"the service asked for without credentials, nothing", with(noCredentials, {"TIXING_SPEECH", "service"}),
         DoubleFailure::none, Heard::nothing},
        {"the local voice asked for, even with credentials",
         {{"TIXING_SPEECH", "local"}},
         DoubleFailure::none,
         Heard::local},
        {"auto spelled out", with(noCredentials, {"TIXING_SPEECH", "Auto"}), DoubleFailure::none, Heard::local},
        {"off, with credentials", {{"TIXING_SPEECH", "OFF"}}, DoubleFailure::none, Heard::nothing},
        {"off, without", with(noCredentials, {"TIXING_SPEECH", "off"}), DoubleFailure::none, Heard::nothing},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.setFailure(c.failure);
        const auto capture = captures_.path() / ("heard" + std::to_string(++run) + ".wav");
        std::vector<std::unique_ptr<ScopedEnvironment>> overrides;
        // A file for each case, heard1.wav onwards, keeps the sound of an earlier case from being
        // taken for this one's. The files go to captures_ because runtime_ and working_ are
        // expected to stay empty.
        overrides.push_back(std::make_unique<ScopedEnvironment>("TIXING_AUDIO_SINK", testing::captureSink(capture)));
        for (const auto& [name, value] : c.environment) {
            overrides.push_back(std::make_unique<ScopedEnvironment>(name, value));
        }
        const std::size_t requestsBefore = service_.requests().size();
        // Syntheses are counted apart from the total because this loop does not clear the shared
        // state: a token kept from an earlier case may save a token request, so the total could
        // grow by one or by two.
        const std::size_t synthesesBefore = service_.requestsTo(SpeechDouble::synthesisPath).size();

        const bool failed = [&] {
            try {
                speakInProcess("任务部署完成！");
                return false;
            } catch (...) {
                return true;
            }
        }();

        const auto sound = testing::captureOf(capture);
        // No capture counts as 0 s of sound, so Heard::nothing accepts a sink that never started
        // as well as a silent recording.
        const double sounding = sound ? sound->soundingSeconds : 0;
        switch (c.heard) {
        case Heard::service:
            EXPECT_FALSE(failed);
            EXPECT_EQ(service_.requestsTo(SpeechDouble::synthesisPath).size(), synthesesBefore + 1);
            EXPECT_GT(sounding, 0.5);
            break;
        case Heard::local:
            EXPECT_FALSE(failed);
            // Not a request of any kind: the local voice needs no network.
            EXPECT_EQ(service_.requests().size(), requestsBefore);
            EXPECT_GE(sounding, 1.0) << "of " << (sound ? sound->seconds : 0) << " s captured";
            break;
        case Heard::nothing:
            EXPECT_EQ(sounding, 0);
            // With no failure set, speak must stop short of the synthesis and the count stays put.
            // The HTTP 500 case expects exactly one more, which shows that the service was asked
            // and that the request was not repeated.
            EXPECT_EQ(service_.requestsTo(SpeechDouble::synthesisPath).size(),
                      synthesesBefore + (c.failure == DoubleFailure::none ? 0 : 1));
            break;
        }
        EXPECT_TRUE(runtime_.contents().empty());
        EXPECT_TRUE(working_.contents().empty());
    }
}

TEST_F(SpeakTest, TwoAtOnceUseTwoFilesAndLeaveTheWorkingDirectoryAlone) {
    // Every name speak could draw is already taken in the working directory by a file not ours.
    for (int n = 1; n <= 19; ++n) {
        std::ofstream(working_.path() / ("speak" + std::to_string(n) + ".mp3")) << "not ours " << n;
    }
    // Both replies go out together, so both announcements are sure to play at the same time.
    service_.holdSynthesisReplies(2);

    std::atomic<int> failures = 0;
    const auto start = Clock::now();
    std::vector<std::thread> speakers;
    for (const char* text : {"第一个提醒", "第二个提醒"}) {
        // The text pointer is copied because the loop variable changes while the thread runs; the
        // counter is shared and therefore atomic. An exception leaving a thread's function would
        // end the whole process, so it is counted instead.
        speakers.emplace_back([text, &failures] {
            try {
                speakInProcess(text);
            } catch (...) {
                ++failures;
            }
        });
    }

    // Watch the runtime directory until both files have been there at once, or the speakers are done.
    std::set<std::filesystem::path> together;
    const auto deadline = start + 20s;
    while (together.size() < 2 && Clock::now() < deadline) {
        std::set<std::filesystem::path> present;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime_.path(), ignored)) {
            // With the error_code a failed lookup, such as for a file removed since it was listed,
            // answers false instead of throwing.
            if (entry.is_regular_file(ignored)) present.insert(entry.path());
        }
        // Keeps the fullest view so far: after {a}, a later {a, b} replaces it, but an empty
        // directory does not.
        if (present.size() >= together.size()) together = present;
        std::this_thread::sleep_for(1ms);
    }
    // The threads are joined before the first ASSERT, which may return from the test: destroying a
    // joinable thread terminates the process, and the threads still refer to failures.
    for (auto& speaker : speakers) speaker.join();
    const auto elapsed = Clock::now() - start;

    EXPECT_EQ(failures, 0);
    ASSERT_EQ(together.size(), 2u);
    std::set<std::filesystem::path> directories;
    for (const auto& file : together) {
        EXPECT_TRUE(isAudioFileName(file.filename().string())) << file;
        // The files lie exactly one level below the runtime directory, each in a directory of its
        // own, so two speakers that draw the same number still do not share a file.
        EXPECT_EQ(file.parent_path().parent_path(), runtime_.path());
        directories.insert(file.parent_path());
    }
    EXPECT_EQ(directories.size(), 2u);
    // Played one after the other they would take twice the audio's length at the least.
    EXPECT_LT(elapsed, 2 * audioDuration);

    EXPECT_TRUE(runtime_.contents().empty());
    const auto working = working_.contents();
    EXPECT_EQ(working.size(), 19u);
    for (int n = 1; n <= 19; ++n) {
        EXPECT_EQ(contentOf(working_.path() / ("speak" + std::to_string(n) + ".mp3")), "not ours " + std::to_string(n));
    }
    // The order in which the two requests arrive is open, so they are compared as a multiset,
    // which still notices one text sent twice in place of the other.
    std::multiset<std::string> heard;
    for (const auto& request : service_.requestsTo(SpeechDouble::synthesisPath)) {
        heard.insert(request.decodedText().value_or("?"));
    }
    EXPECT_EQ(heard, (std::multiset<std::string>{"第一个提醒", "第二个提醒"}));
}

}  // namespace
}  // namespace tixing
