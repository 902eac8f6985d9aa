// What a headless run leaves in its files when it cannot go on: a run
// refused for one file changes no other, a full disk leaves whole screens
// and whole records, and a signal ends the run with every file whole.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/exit_status.h"
#include "platform/recording/recording_file.h"
#include "support/program.h"
#include "support/psf_fixture.h"
#include "support/wav.h"

namespace gourdfray {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProgramTest;
using testing::Ran;

// A whole fight: the blanks roll every turn until one side falls.
std::string wholeFight() { return "Bob\nblue\n{Wait 0.37}" + std::string(240, ' ') + "quit\n"; }

// A tmpfs of the test's own on `at` (read-only, or of `bytes`); mounting
// needs root and a system that lets it.
class SmallDisk {
public:
    SmallDisk(const fs::path& at, const std::string& size, bool readOnly = false) : path_(at) {
        fs::create_directory(path_);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, ("size=" + size).c_str()) == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    fs::path path_;
    bool mounted_ = false;
    std::string why_;
};

#define REQUIRE_SMALL_DISK(disk)                                                    \
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root"; \
    if (!(disk).mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << (disk).why()

// A run refused for one output leaves the files of the others as they were:
// none is emptied, replaced or created.
TEST_F(ProgramTest, aRefusedRunLeavesEveryFileAsItWas) {
    const SmallDisk readOnly(dir / "ro", "64k", true);
    const std::string keys = file("game.keys", "quit\n");
    const std::string kept = "what an earlier run left\n";
    const std::string folder = (dir / "a-folder").string();
    fs::create_directory(folder);
    struct Bad {
        std::string path, why;
    };
    std::vector<Bad> bads = {
        {(dir / "missing" / "x").string(), "No such file or directory"},
        {folder, "Is a directory"},
    };
    if (readOnly.mounted()) bads.push_back({(dir / "ro" / "x").string(), "Read-only file system"});
    else std::cout << "no read-only tmpfs (" << readOnly.why() << "): that case is not run\n";
    struct Case {
        std::string keptOption, badOption, says;
    };
    const std::vector<Case> cases = {
        {"--dump", "--wav", "cannot write "},
        {"--dump", "--sound-log", "cannot write "},
        {"--record", "--dump", "cannot write the dump file "},
        {"--record", "--wav", "cannot write "},
        {"--dump", "--record", "cannot write the recording "},
        {"--wav", "--sound-log", "cannot write "},
    };
    for (const Bad& bad : bads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.keptOption + " kept, " + c.badOption + " " + bad.path);
            const std::string keep = file("file.keep", kept);
            const fs::path fresh = dir / "fresh.out";
            // A third output, not yet there.
            std::string third;
            for (const char* o : {"--wav", "--sound-log", "--dump"})
                if (third.empty() && o != c.keptOption && o != c.badOption) third = o;
            const Ran ran =
                run({"--headless", "--keys", keys, c.keptOption, keep, c.badOption, bad.path, third, fresh.string()});
            EXPECT_EQ(ran.status, exitStatusBadInput);
            EXPECT_EQ(ran.err, "gourdfray: " + c.says + bad.path + ": " + bad.why + "\n");
            EXPECT_EQ(contents(keep), kept);
            EXPECT_FALSE(fs::exists(fresh)) << "a file the run would have made";
            EXPECT_FALSE(fs::exists(bad.path) && !fs::is_directory(bad.path));
        }
    }
}

// On a full disk the dump ends with its last whole screen and the
// recording with its last whole record: each the beginning of what the same
// run writes with room, and the recording reads back.
TEST_F(ProgramTest, aFullDiskLeavesTheDumpOnAWholeScreenAndTheRecordingParsing) {
    const SmallDisk disk(dir / "small", "1m");
    REQUIRE_SMALL_DISK(disk);
    std::string fights;
    for (int i = 0; i < 30; ++i) fights += "Bob\nblue\n{Wait 0.37}" + std::string(240, ' ');
    const std::string keys = file("game.keys", fights + "quit\n");
    const Ran roomy = run({"--headless", "--keys", keys, "--dump", (dir / "roomy.dump").string(), "--record",
                           (dir / "roomy.rec").string()});
    ASSERT_EQ(roomy.status, exitStatusEnded) << roomy.err;
    const std::string wholeDump = contents(dir / "roomy.dump"), wholeRecording = contents(dir / "roomy.rec");
    ASSERT_GT(wholeDump.size(), 1u << 20) << "the dump must not fit";
    ASSERT_GT(wholeRecording.size(), 16u << 10);

    const std::string dump = (dir / "small" / "d").string(), recording = (dir / "small" / "r").string();
    struct Case {
        bool dumpOnDisk;     // else the recording, the dump to /dev/null
        std::size_t room;    // what is left of the disk
    };
    // The disk fills at a page's end: for the recording, at one that falls
    // inside a record.
    std::size_t pages = 2;
    while (pages * 4096 < wholeRecording.size() && wholeRecording[pages * 4096 - 1] == '}') ++pages;
    ASSERT_LT(pages * 4096, wholeRecording.size());
    for (const Case c : {Case{true, 1 << 20}, Case{false, pages * 4096}}) {
        SCOPED_TRACE(c.dumpOnDisk ? "the dump on the full disk" : "the recording on the full disk");
        for (const fs::path& p : {fs::path(dump), fs::path(recording), dir / "small" / "filler"}) fs::remove(p);
        if (c.room < (1u << 20)) std::ofstream(dir / "small" / "filler") << std::string((1u << 20) - c.room, 'x');
        const std::string recordTo = c.dumpOnDisk ? (dir / "r").string() : recording;
        const Ran full = run({"--headless", "--keys", keys, "--dump", c.dumpOnDisk ? dump : "/dev/null", "--record",
                              recordTo});
        EXPECT_EQ(full.status, exitStatusBadInput);
        if (c.dumpOnDisk) {
            const std::string cut = contents(dump);
            ASSERT_GT(cut.size(), 0u);
            ASSERT_LT(cut.size(), wholeDump.size());
            EXPECT_EQ(cut, wholeDump.substr(0, cut.size()));
            EXPECT_EQ(wholeDump.compare(cut.size(), 7, "screen "), 0) << "the next screen begins where the dump ends";
            int screens = 0;
            for (std::size_t at = cut.find("\nscreen "); at != std::string::npos; at = cut.find("\nscreen ", at + 1))
                ++screens;
            EXPECT_EQ(full.err, "gourdfray: writing the dump to " + dump +
                                    " failed: No space left on device; the dump stops after screen " +
                                    std::to_string(screens + 1) + ", whole\n");
        } else {
            EXPECT_EQ(full.err.rfind("gourdfray: writing " + recording + " failed: No space left on device; the "
                                     "recording stops there", 0), 0u) << full.err;
        }
        const std::string cutRecording = contents(recordTo);
        ASSERT_FALSE(cutRecording.empty());
        EXPECT_EQ(cutRecording, wholeRecording.substr(0, cutRecording.size()));
        EXPECT_NE(cutRecording.find('}', cutRecording.rfind('{')), std::string::npos) << "every record closed";
        fs::remove(dump);
        const Ran replay = run({"--headless", "--keys", recordTo, "--dump", "/dev/null"});
        EXPECT_NE(replay.status, exitStatusBadInput) << replay.err;
        EXPECT_EQ(replay.err.find(recordTo + ":"), std::string::npos) << replay.err;
    }
}

// A recording stops before the piece that would make it larger than a run
// reads back: what it holds is whole pieces, up to the bound.
TEST_F(ProgramTest, aRecordingStopsAtTheLargestSizeThatReadsBack) {
    const fs::path path = dir / "big.keys";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    RecordingFile file(fd);
    const std::string piece = "{Check 0123ABCD}" + std::string(1000, ' ');
    std::uint64_t pieces = 0;
    while (file.write(piece)) ++pieces;
    file.close();
    EXPECT_TRUE(file.full());
    EXPECT_EQ(file.failure(), "");
    EXPECT_EQ(pieces, largestScriptBytes / piece.size());
    EXPECT_EQ(fs::file_size(path), pieces * piece.size());
}

// --png on a full disk gives the cause the disk gave.
TEST_F(ProgramTest, aPictureThatDoesNotFitSaysWhy) {
    const SmallDisk disk(dir / "small", "16k");
    REQUIRE_SMALL_DISK(disk);
    const std::string font = (dir / "fixture.psf.gz").string();
    testing::writeGzip(font, testing::psfBytes({}));
    const std::string keys = file("game.keys", wholeFight());
    const Ran ran = run({"--headless", "--keys", keys, "--dump", "/dev/null", "--png", (dir / "small").string(),
                         "--font", font});
    EXPECT_EQ(ran.status, exitStatusBadInput);
    EXPECT_NE(ran.err.find(": No space left on device\n"), std::string::npos) << ran.err;
}

// A signal in the middle of a long headless run ends it by that signal,
// with the WAV's header matching its samples, the sound log on whole lines
// and the dump ending with its end screen.
TEST_F(ProgramTest, aSignalEndsAHeadlessRunWithEveryFileWhole) {
    std::string script;
    for (int i = 0; i < 400; ++i) script += "VIXOR\nRED\n";  // the showcase, over and over
    const std::string keys = file("long.keys", script);
    const fs::path wav = dir / "long.wav", log = dir / "long.log", dump = dir / "long.dump", rec = dir / "long.rec";
    std::vector<std::string> args = {GOURDFRAY_BINARY, "--headless", "--keys", keys, "--wav", wav.string(),
                                     "--sound-log", log.string(), "--dump", dump.string(), "--record", rec.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, GOURDFRAY_BINARY, nullptr, nullptr, argv.data(), environ), 0);
    // Well into the run: a minute of sound rendered.
    const auto until = std::chrono::steady_clock::now() + 120s;
    const auto rendered = [&] {
        std::error_code none;
        const auto size = fs::file_size(wav, none);
        return !none && size >= 44 + 2 * 48000 * 60;
    };
    while (!rendered() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended before the signal came: make the script longer";
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    const testing::Wav w = testing::readWav(wav.string());
    ASSERT_GE(w.bytes.size(), 44u + 2 * 48000 * 60);
    EXPECT_EQ(w.field(4, 4), w.bytes.size() - 8);
    EXPECT_EQ(w.field(40, 4), w.bytes.size() - 44);
    const std::string lines = contents(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), '\n');
    const std::string screens = contents(dump);
    const std::size_t last = screens.rfind("screen ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(screens.find(" end ", last), std::string::npos) << screens.substr(last, 40);
    EXPECT_EQ(screens.substr(screens.size() - 2), "\n\n");
    // The recording made meanwhile says where the run ended, and replays to there.
    const std::string recorded = contents(rec);
    EXPECT_NE(recorded.find("{Ended 143 "), std::string::npos) << recorded.substr(recorded.size() - 200);
    const Ran replay = run({"--headless", "--keys", rec.string(), "--dump", "/dev/null", "--sound-log",
                            (dir / "replay.log").string()});
    EXPECT_EQ(replay.status, 143);
    EXPECT_EQ(replay.err, "");
    EXPECT_EQ(contents(dir / "replay.log"), lines);
}

// A game recorded as ended from outside with status 3 ends so, and no
// script ran out: nothing is said of one.
TEST_F(ProgramTest, anEndingRecordedWithStatus3IsNoScriptRunOut) {
    const std::string keys = file("ended.keys", "Bob\n{Ended 3 40 9.5}");
    const Ran ran = run({"--headless", "--keys", keys, "--dump", "/dev/null"});
    EXPECT_EQ(ran.status, 3);
    EXPECT_EQ(ran.err, "");
}

}  // namespace
}  // namespace gourdfray
