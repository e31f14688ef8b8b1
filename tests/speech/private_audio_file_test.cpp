/*
 * Makes audio files with PrivateAudioFile and looks at what is on disk: where each file lies, who
 * may read it, and that nothing stays behind. A file gets a directory of its own under
 * XDG_RUNTIME_DIR, or under TMPDIR when the first is unsuitable. It can go in three ways, through
 * remove(), through its destructor or through removeEveryAudioFile(), and the tests check each by
 * listing the base directory. Both variables are set for each test, so the user's own directories
 * are not touched.
 */
#include "platform/audio/private_audio_file.h"

#include "tests/speech/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tixing::platform::audio {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

// Uses lstat, so a symbolic link would be reported as itself and not as its target. The mask keeps
// the set-id and sticky bits along with the permissions, so a comparison with 0700 fails if one of
// them is set. A failed lstat gives 0.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

// Binary mode and a string of explicit length keep zero bytes; a file that cannot be opened reads
// as empty.
std::string contentOf(const std::filesystem::path& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

TEST(PrivateAudioFileTest, LivesAloneUnderTheRuntimeDirectoryElseTheTemporaryOne) {
    TemporaryDirectory runtime;
    TemporaryDirectory temporary;
    // Runtime directories that others could look into, or that are none: each counts as unset.
    TemporaryDirectory readableByOthers;
    // This makes mode 0750: nobody else can write there, yet reading alone is enough to have it
    // turned down.
    std::filesystem::permissions(readableByOthers.path(), std::filesystem::perms::owner_all |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::group_exec);
    TemporaryDirectory ofAnotherUser;
    // Without root the chown fails, and the row for another user's directory then falls back to
    // the missing directory, which has the same expected result.
    const bool canGiveAway = ::chown(ofAnotherUser.path().c_str(), 65534, 65534) == 0;  // as root only
    const std::string missing = (temporary.path() / "no-such-directory").string();
    const struct {
        const char* name;
        std::optional<std::string> runtimeDirectory;
        const TemporaryDirectory& expectedBase;
    } cases[] = {
        {"runtime directory", runtime.path().string(), runtime},
        {"no runtime directory", std::nullopt, temporary},
        {"relative runtime directory", "relative/run", temporary},
        {"runtime directory others can read", readableByOthers.path().string(), temporary},
        {"runtime directory of another user", canGiveAway ? ofAnotherUser.path().string() : missing, temporary},
        {"runtime directory that is not there", missing, temporary},
        {"runtime directory that is a file", testing::testMp3Path(), temporary},
    };
    // The length is given because the text contains a zero byte: taken as a plain C string it
    // would end after ID3.
    const std::string bytes("ID3\0\xff\xfb binary", 13);
    // Captures across all the rows, since the warning is expected once for the whole loop and not
    // once per row.
    testing::CapturedStandardError stderrOutput;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment xdg("XDG_RUNTIME_DIR", c.runtimeDirectory);
        ScopedEnvironment tmpdir("TMPDIR", temporary.path().string());
        {
            PrivateAudioFile file("speak7.mp3", bytes);
            EXPECT_EQ(file.path().filename(), "speak7.mp3");
            // The layout is base, then a directory for this one file, then the file, so the base
            // is two levels up.
            EXPECT_EQ(file.path().parent_path().parent_path(), c.expectedBase.path());
            EXPECT_EQ(modeOf(file.path().parent_path()), 0700u);
            // Only the bits for group and others matter here; what the owner may do is left open.
            EXPECT_EQ(modeOf(file.path()) & 0077u, 0u);
            EXPECT_EQ(contentOf(file.path()), bytes);
            file.remove();
            // Checked while the object still exists, so it is remove() that took away the file and
            // its directory, not the destructor.
            EXPECT_TRUE(c.expectedBase.contents().empty());
        }
        {
            PrivateAudioFile file("speak7.mp3", bytes);
            // Shows that something was there to clean up; otherwise the empty directory below
            // would prove nothing.
            ASSERT_FALSE(c.expectedBase.contents().empty());
        }
        // Without remove(), destruction cleans up as well.
        EXPECT_TRUE(c.expectedBase.contents().empty());
    }
    // The rejected directories must not even be tried: a file made there and moved or removed
    // later would have been exposed for a while.
    EXPECT_TRUE(readableByOthers.contents().empty());
    EXPECT_TRUE(ofAnotherUser.contents().empty());
    // Once in a run, naming the first that was not used, however many announcements find one.
    const std::string printed = stderrOutput.text();
    // The relative path stands earlier in the table, so this exact text also shows that it is
    // passed over without a line, as are the unsuitable directories after this one.
    EXPECT_EQ(printed, "tixing: XDG_RUNTIME_DIR " + readableByOthers.path().string() +
                           " is not a directory of this user's own with mode 0700, so it is not used\n");
}

// Both objects are alive at once, so the second must neither overwrite the first nor fail because
// the name is taken.
TEST(PrivateAudioFileTest, SameNameTwiceGivesTwoFiles) {
    TemporaryDirectory runtime;
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", runtime.path().string());
    PrivateAudioFile first("speak3.mp3", "first");
    PrivateAudioFile second("speak3.mp3", "second");
    EXPECT_NE(first.path(), second.path());
    EXPECT_EQ(contentOf(first.path()), "first");
    EXPECT_EQ(contentOf(second.path()), "second");
}

TEST(PrivateAudioFileTest, UnusableDirectoryThrowsAndLeavesNothing) {
    TemporaryDirectory temporary;
    // Mode 0500 forbids new entries but still lets the test list the directory afterwards.
    std::filesystem::permissions(temporary.path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Permissions do not stop root; nobody can make a directory in /proc/self.
    const std::string unwritable = ::geteuid() == 0 ? "/proc/self" : temporary.path().string();
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnvironment tmpdir("TMPDIR", unwritable);
    // A constructor that throws gets no destructor call, so it has to undo its own partial work.
    EXPECT_THROW(PrivateAudioFile("speak1.mp3", "x"), std::system_error);
    EXPECT_TRUE(temporary.contents().empty());
}

TEST(PrivateAudioFileTest, NameCannotLeaveItsDirectory) {
    TemporaryDirectory runtime;
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", runtime.path().string());
    // A name must be a single path component: a/speak1.mp3 would stay below the directory and is
    // refused all the same.
    for (const char* name : {"../speak1.mp3", "a/speak1.mp3", "..", ""}) {
        EXPECT_THROW(PrivateAudioFile(name, "x"), std::system_error) << name;
    }
    EXPECT_TRUE(runtime.contents().empty());
}

// What a second signal does before it ends the process at once, in a child process of its own,
// since afterwards no announcement can make a file.
TEST(PrivateAudioFileTest, RemovingEveryFileLeavesNothingAndRefusesNewOnes) {
    TemporaryDirectory runtime;
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", runtime.path().string());
    // The child shares the directory on disk but has its own memory, so the refusal of new files
    // ends with it. The first two objects are never deleted, which leaves removeEveryAudioFile()
    // as the only thing that can clean up after them. std::_Exit runs no destructors, so the child
    // does not take the parent's directory away either.
    EXPECT_EXIT(
        {
            // Still playing, or not yet written, so never removed by their owners; one removed already.
            auto* playing = new PrivateAudioFile("speak1.mp3", "one");
            auto* unwritten = new PrivateAudioFile("speak3.mp3");
            PrivateAudioFile done("speak2.mp3", "two");
            done.remove();
            const bool madeThem =
                runtime.contents().size() == 3 && !playing->path().empty() && !unwritten->path().empty();
            removeEveryAudioFile();
            const bool leftNothing = runtime.contents().empty();
            bool refused = false;
            try {
                PrivateAudioFile("speak4.mp3", "four");
            } catch (const std::system_error&) {
                // Nested in the first handler, so refused becomes true only if the new file and
                // the late write both throw.
                try {
                    // This object was made before the removal, so its write must not bring its
                    // file or directory back.
                    unwritten->write("three");
                } catch (const std::system_error&) {
                    refused = runtime.contents().empty();
                }
            }
            std::_Exit(madeThem && leftNothing && refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tixing::platform::audio
