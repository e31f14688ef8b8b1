#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/speech/captured_sound.h"
#include "tests/support/notice_watch.h"
#include "tests/support/private_display.h"
#include "tests/support/process_counts.h"
#include "tests/system/input_method_server.h"
#include "tests/system/program.h"
#include "tests/system/speech_service.h"

namespace tixing::testing {
namespace {

// What a directory holds, every level of it, for a failure to name.
std::string listing(const std::filesystem::path& directory) {
    std::string names;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, error)) {
        names += " " + std::filesystem::relative(entry.path(), directory).string();
    }
    return names;
}

// A way for the program's world to end under it, and how quickly and how it must then end; with an
// input method connected if one is named, that many rounds.
struct Fault {
    const char* name;
    std::function<void(Program&, PrivateDisplay&, InputMethodServer*)> inflict;
    std::chrono::milliseconds bound;
    std::vector<int> exitStatuses;  // any one of them
    std::optional<InputMethodKind> inputMethod = std::nullopt;
    int rounds = 1;
};

void terminateBoth(Program& program, PrivateDisplay&, InputMethodServer* server) {
    kill(server->pid(), SIGTERM);
    kill(program.pid(), SIGTERM);
}

// A server that has stopped answering, then the session's end.
void terminateWithServerStopped(Program& program, PrivateDisplay&, InputMethodServer* server) {
    kill(server->pid(), SIGSTOP);
    kill(program.pid(), SIGTERM);
}

void serverGone(Program&, PrivateDisplay& display, InputMethodServer*) { display.killServer(); }

// The server crashed, and another answers to its display number before the program has noticed (a
// display manager starting it again, or any server that takes the first free number): the program is
// held stopped across the change, so that its lost connections find the new server when they ask.
void serverReplaced(Program& program, PrivateDisplay& display, InputMethodServer*) {
    kill(program.pid(), SIGSTOP);
    display.replaceServer();
    kill(program.pid(), SIGCONT);
}

// The caret goes into the other field, whose spot the input method is told of, and it has stopped
// answering: the display goes while the program still awaits the answer.
void serverGoneWhileInputMethodStopped(Program& program, PrivateDisplay& display, InputMethodServer* server) {
    {
        Screen screen(program, display.name().c_str());
        Window panel = screen.waitForPanel();
        kill(server->pid(), SIGSTOP);
        screen.clickTextField(panel);
        screen.probe().sync();
    }
    display.killServer();
    kill(server->pid(), SIGCONT);
}

// Pinyin typed, and the display gone at some moment of the exchange that follows: before the keys
// have reached the server, while it composes, or once it has committed.
void serverGoneWhileTyping(Program& program, PrivateDisplay& display, InputMethodServer*) {
    static std::mt19937 random(std::random_device{}());
    {
        Screen screen(program, display.name().c_str());
        Window panel = screen.waitForPanel();
        screen.typeInto(panel, false, "nihao ");
        screen.probe().sync();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 300)(random)));
    display.killServer();
}

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class FaultTest : public ::testing::TestWithParam<Fault> {};

// With a notice on screen, its speech playing and a reminder waiting, the program ends within the
// bound, leaves no audio file behind and exits through main, not through a crash.
TEST_P(FaultTest, EndsInTimeWithNothingLeftBehind) {
    const Fault& fault = GetParam();
    for (int round = 1; round <= fault.rounds && !HasFatalFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        PrivateDisplay display;
        std::optional<InputMethodServer> server;
        if (fault.inputMethod) server.emplace(display, *fault.inputMethod);
        SpeechService service(nullptr, 8);  // several seconds of speech, so it is surely still playing
        auto settings = service.settings();
        settings["DISPLAY"] = display.name();
        if (server) settings["XMODIFIERS"] = server->modifiers();
        Program program(settings);
        {
            // The probe leaves the display before the display can go away under it.
            Screen screen(program, display.name().c_str());
            Window panel = screen.waitForPanel();
            if (fault.inputMethod) {
                ASSERT_TRUE(screen.composesWithInputMethod(panel)) << "the program did not take up the input method";
            }
            screen.typeInto(panel, true, secondsFromNow(3600).text);
            screen.clickButton(panel);
            ASSERT_EQ(screen.waitForNotices(1).size(), 1u);
            ASSERT_TRUE(waitUntil([&] { return !std::filesystem::is_empty(program.runtimeDirectory()); }))
                << "the confirmation is not being spoken";
            if (fault.inputMethod) {
                // The server hands typed keys back later than the click: the fault comes once the
                // program has taken them all, and with them the text it copies.
                ASSERT_TRUE(screen.settledField()) << "the panel did not take its keys";
            }
        }

        fault.inflict(program, display, server ? &*server : nullptr);
        const auto status = program.waitForExit(fault.bound + sanitizerExitTime);
        if (!status) {
            // Whether it spins or waits, and whether it ends at all, tell a slow end from a hang.
            const std::string threads = threadStates(std::to_string(program.pid()));
            const auto waitedFrom = std::chrono::steady_clock::now();
            const bool endedLater = program.waitForExit(10s).has_value();
            const auto waited = std::chrono::steady_clock::now() - waitedFrom;
            const auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
            FAIL() << "still running " << fault.bound.count() << " ms later, its threads (id state where cpu) "
                   << threads
                   << (endedLater ? "and it ended " + std::to_string(waitedMs) + " ms after that"
                                  : std::string("and it was still running 10 s after that"))
                   << "; it printed:\n"
                   << program.output();
        }
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "; it printed:\n"
                                        << program.output();
        EXPECT_NE(std::find(fault.exitStatuses.begin(), fault.exitStatuses.end(), WEXITSTATUS(*status)),
                  fault.exitStatuses.end())
            << "exit status " << WEXITSTATUS(*status) << "; it printed:\n"
            << program.output();
        EXPECT_TRUE(std::filesystem::is_empty(program.runtimeDirectory()))
            << "left behind in the runtime directory:" << listing(program.runtimeDirectory());
        EXPECT_TRUE(std::filesystem::is_empty(program.workingDirectory()));
    }
}

// Only the panel's connection cut, the X server still up (xkill on the panel): the panel is gone as
// after "退出", and the reminder that waits still shows and speaks, after which the program ends.
TEST(PanelConnectionCut, TheWaitingReminderStillShowsAndSpeaks) {
    PrivateDisplay display;
    SpeechService service;
    auto settings = service.settings();
    settings["DISPLAY"] = display.name();
    Program program(settings);
    NoticeWatch watch(program.pid(), display.name().c_str());
    Screen screen(program, display.name().c_str());
    Window panel = screen.waitForPanel();
    const Moment due = secondsFromNow(4);
    screen.typeInto(panel, true, due.text);
    screen.typeInto(panel, false, "喝水");
    screen.clickButton(panel);
    ASSERT_EQ(screen.waitForNotices(1).size(), 1u);
    XKillClient(screen.probe().display(), panel);
    screen.probe().sync();
    EXPECT_TRUE(waitUntil([&] { return !screen.probe().viewable(panel); })) << "the panel is still there";
    ASSERT_TRUE(program.running()) << describeStatus(program.waitForExit(0ms));
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const SeenNotice& notice : watch.seen()) {
                if (!notice.titles.empty() && notice.titles.front().text == countdownTitles(10).front()) return true;
            }
            return false;
        },
        timeUntil(due.start + 2s)))
        << "the reminder did not show";
    EXPECT_TRUE(waitUntil([&] { return service.texts().size() >= 2; }, 5s));
    EXPECT_EQ(service.texts(), (std::vector<std::string>{"任务部署完成！", "喝水"}));
    const auto status = program.waitForExit(15s + sanitizerExitTime);
    ASSERT_TRUE(status) << "still running once its reminder had been shown";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(status) << "; it printed:\n"
                                                                 << program.output();
}

// A notice's connection cut alone: that notice ends, as when it is closed through its title bar, and
// the program goes on, its panel still answering.
TEST(NoticeConnectionCut, TheNoticeEndsAloneAndThePanelGoesOn) {
    PrivateDisplay display;
    Program program({{"DISPLAY", display.name()}, {"TIXING_SPEECH", "off"}});
    Screen screen(program, display.name().c_str());
    Window panel = screen.waitForPanelWithoutReminders();
    screen.clickButton(panel);
    const std::vector<Window> notices = screen.waitForNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    XKillClient(screen.probe().display(), notices.front());
    screen.probe().sync();
    EXPECT_TRUE(waitUntil([&] { return screen.windowsSized(600, 50).empty(); })) << "the notice is still there";
    ASSERT_TRUE(program.running()) << describeStatus(program.waitForExit(0ms)) << "; it printed:\n" << program.output();
    screen.clickButton(panel);
    EXPECT_EQ(screen.waitForNotices(1).size(), 1u) << "the panel no longer answers";
}

// Whether the process has the signal pending still, not yet taken by the thread that waits for it.
bool pending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

void signal(Program& program, int number) { kill(program.pid(), number); }

// A signal that must end the program the clean way, as SIGTERM does.
Fault endingSignal(const char* name, int number) {
    return {name, [number](Program& program, PrivateDisplay&, InputMethodServer*) { signal(program, number); }, 1s,
            {0}};
}

// A second signal forces the exit at once: the program must have taken the first by then, or the two
// would merge into one.
void twice(Program& program, int number) {
    kill(program.pid(), number);
    waitUntil([&] { return !pending(program.pid(), number); });
    kill(program.pid(), number);
}

// A second signal ends the program at once even when the first one's orderly end hangs: here on an
// X server that has stopped answering, which the program's windows wait for as they close.
TEST(SecondSignal, EndsTheProgramWhoseOrderlyEndHangs) {
    PrivateDisplay display;
    Program program({{"DISPLAY", display.name()}, {"TIXING_SPEECH", "off"}});
    {
        Screen screen(program, display.name().c_str());
        Window panel = screen.waitForPanel();
        screen.typeInto(panel, true, secondsFromNow(3600).text);
        screen.clickButton(panel);
        ASSERT_EQ(screen.waitForNotices(1).size(), 1u);
    }
    display.freezeServer();
    kill(program.pid(), SIGTERM);
    // Long enough for an orderly end, which the plain build makes in milliseconds; the frozen server
    // holds it back, so the program is still there.
    EXPECT_FALSE(program.waitForExit(1s + sanitizerExitTime)) << "ended without waiting on the frozen server";
    kill(program.pid(), SIGTERM);
    const auto status = program.waitForExit(1s + sanitizerExitTime);
    display.thawServer();
    ASSERT_TRUE(status) << "still running after the second signal";
    ASSERT_TRUE(WIFEXITED(*status)) << describeStatus(status);
    EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGTERM) << "the second signal's own status";
}

INSTANTIATE_TEST_SUITE_P(
    , FaultTest,
    ::testing::Values(
        endingSignal("Sigterm", SIGTERM), endingSignal("Sigint", SIGINT),
        // The terminal the program was started from has closed.
        endingSignal("Sighup", SIGHUP), endingSignal("Sigquit", SIGQUIT),
        // Signals the program has no use for, whose default would end it, leaving its audio behind.
        endingSignal("Sigusr1", SIGUSR1), endingSignal("Sigusr2", SIGUSR2), endingSignal("Sigalrm", SIGALRM),
        endingSignal("Sigvtalrm", SIGVTALRM), endingSignal("Sigprof", SIGPROF), endingSignal("Sigio", SIGIO),
        endingSignal("Sigpwr", SIGPWR), endingSignal("Sigstkflt", SIGSTKFLT), endingSignal("Sigxcpu", SIGXCPU),
        endingSignal("Sigxfsz", SIGXFSZ), endingSignal("Sigrtmin", SIGRTMIN), endingSignal("Sigrtmax", SIGRTMAX),
        // Whichever wins: the clean way out, or the second signal's.
        Fault{"SigtermTwice",
              [](Program& program, PrivateDisplay&, InputMethodServer*) { twice(program, SIGTERM); },
              1s,
              {0, 128 + SIGTERM}},
        Fault{"XServerGone", serverGone, 1s, {1}},
        Fault{"XServerGoneAndAnotherTakesItsNumber", serverReplaced, 1s, {1}},
        // At logout the session ends the input method and the program together.
        Fault{"SigtermWithFcitx", terminateBoth, 1s, {0}, InputMethodKind::fcitx5},
        Fault{"SigtermWithFcitxStopped", terminateWithServerStopped, 1s, {0}, InputMethodKind::fcitx5},
        Fault{"XServerGoneWithFcitx", serverGone, 1s, {1}, InputMethodKind::fcitx5},
        Fault{"XServerGoneWhileFcitxIsAsked", serverGoneWhileInputMethodStopped, 1s, {1}, InputMethodKind::fcitx5},
        Fault{"XServerGoneWhileTypingWithFcitx", serverGoneWhileTyping, 1s, {1}, InputMethodKind::fcitx5, 20},
        Fault{"SigtermWithIbus", terminateBoth, 1s, {0}, InputMethodKind::ibus},
        Fault{"SigtermWithIbusStopped", terminateWithServerStopped, 1s, {0}, InputMethodKind::ibus},
        Fault{"XServerGoneWithIbus", serverGone, 1s, {1}, InputMethodKind::ibus},
        Fault{"XServerGoneWhileTypingWithIbus", serverGoneWhileTyping, 1s, {1}, InputMethodKind::ibus, 20}),
    [](const ::testing::TestParamInfo<Fault>& param) { return std::string(param.param.name); });

// What may lie beside the program where its voice module should be: the real one cut short by a full
// disk or a half-finished copy, bytes that are no module at all, nothing, or a module that is not the
// program's own (beside a hard link to the program elsewhere).
struct ModuleFault {
    const char* name;
    std::function<void(const std::filesystem::path& module)> lay;
};

void PrintTo(const ModuleFault& fault, std::ostream* out) { *out << fault.name; }

// The program hard-linked into a directory of its own beside the build's, so that it looks for its
// module there; removed with what it holds when the test ends.
class LinkedProgram {
public:
    LinkedProgram() {
        std::string pattern = (std::filesystem::path(TIXING_PROGRAM).parent_path() / "fault-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        directory_ = pattern;
        std::filesystem::create_hard_link(TIXING_PROGRAM, program());
    }
    ~LinkedProgram() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    std::filesystem::path program() const { return directory_ / "tixing"; }
    std::filesystem::path module() const { return directory_ / "tixing_voice.so"; }

private:
    std::filesystem::path directory_;
};

class ModuleFaultTest : public ::testing::TestWithParam<ModuleFault> {};

// The module is looked at with the first announcement. Whatever it is, the program never loads a
// module other than its own: it lives on, its notices show and count down, nothing is spoken, and
// one line says why, however many announcements fail.
TEST_P(ModuleFaultTest, NoticesShowSilentlyAndOneLineSaysWhy) {
    LinkedProgram linked;
    GetParam().lay(linked.module());
    const std::filesystem::path capture = linked.module().parent_path() / "heard.wav";
    Program program({{"TIXING_SPEECH", "local"}, {"TIXING_AUDIO_SINK", captureSink(capture)}}, linked.program());
    Screen screen(program);
    Window panel = screen.waitForPanelWithoutReminders();
    NoticeWatch watch(program.pid());
    screen.clickButton(panel);
    const auto toldWhy = [&] { return program.output().find("nothing is spoken") != std::string::npos; };
    waitUntil([&] { return toldWhy() || !program.running(); }, 10s);
    ASSERT_TRUE(program.running()) << describeStatus(program.waitForExit(0ms));
    ASSERT_TRUE(toldWhy()) << "no line says why nothing is spoken; the program printed: " << program.output();
    screen.clickButton(panel);
    ASSERT_TRUE(watch.waitUntilGone(2, 10s));
    for (const SeenNotice& notice : watch.seen()) EXPECT_TRUE(countedDown(notice, 3));
    ASSERT_TRUE(program.running()) << describeStatus(program.waitForExit(0ms));

    // Every announcement has been tried once the program has ended, as it waits for all of them.
    kill(program.pid(), SIGTERM);
    const auto status = program.waitForExit(1s + sanitizerExitTime);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(status);
    const std::string output = program.output();
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = output.find("nothing is spoken", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 1u) << output;
    EXPECT_NE(output.find(linked.module().parent_path().string()), std::string::npos)
        << "the line does not say where the module was looked for: " << output;
    EXPECT_FALSE(std::filesystem::exists(capture)) << "something was spoken";
    EXPECT_TRUE(std::filesystem::is_empty(program.runtimeDirectory()))
        << "left behind in the runtime directory:" << listing(program.runtimeDirectory());
}

INSTANTIATE_TEST_SUITE_P(
    , ModuleFaultTest,
    ::testing::Values(
        ModuleFault{"CutShort",
                    [](const std::filesystem::path& module) {
                        std::filesystem::copy_file(std::filesystem::path(TIXING_PROGRAM).parent_path() / module.filename(),
                                                   module);
                        std::filesystem::resize_file(module, 100'000);
                    }},
        ModuleFault{"RandomBytes",
                    [](const std::filesystem::path& module) {
                        std::mt19937 random(24);
                        std::string bytes(100'000, '\0');
                        for (char& byte : bytes) byte = static_cast<char>(random());
                        std::ofstream(module, std::ios::binary) << bytes;
                    }},
        ModuleFault{"Missing", [](const std::filesystem::path&) {}},
        ModuleFault{"AnotherModule",
                    [](const std::filesystem::path& module) {
                        std::filesystem::copy_file(TIXING_FOREIGN_VOICE_MODULE, module);
                    }}),
    [](const ::testing::TestParamInfo<ModuleFault>& param) { return std::string(param.param.name); });

TEST(Signals, SigpipeIsIgnored) {
    Program program;
    Screen screen(program);
    Window panel = screen.waitForPanelWithoutReminders();
    kill(program.pid(), SIGPIPE);
    // A signal that ends a process is acted on before the process runs on; the panel answers after it.
    screen.clickButton(panel);
    EXPECT_EQ(screen.waitForNotices(1).size(), 1u);
    EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace tixing::testing
