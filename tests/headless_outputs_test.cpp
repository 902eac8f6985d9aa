// A headless run's files when things go wrong: long pauses, full disks,
// pipes, readers that go away, and two options that name one file.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/exit_status.h"
#include "support/needs_tool.h"
#include "support/program.h"
#include "support/shell.h"

namespace gourdfray {
namespace {

using gourdfray::testing::shell;

namespace fs = std::filesystem;
using testing::ProgramTest;
using testing::Ran;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// The title melody plays, then quit at the first prompt.
constexpr const char* titleOnly = "quit\n";
// A whole fight: the blanks roll every turn until one side falls.
std::string wholeFight() { return "Bob\nblue\n{Wait 0.37}" + std::string(240, ' ') + "quit\n"; }

std::uint32_t littleEndian32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
    return v;
}

// The header of the WAV at `path` says exactly what the file holds.
void expectHeaderMatchesFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string header(44, '\0');
    in.read(header.data(), 44);
    ASSERT_EQ(in.gcount(), 44) << path;
    const auto size = fs::file_size(path);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(header.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(header.substr(36, 4), "data");
    EXPECT_EQ(littleEndian32(header, 4), size - 8) << path;
    EXPECT_EQ(littleEndian32(header, 40), size - 44) << path;
    EXPECT_EQ(size % 2, 0u) << "whole samples only";
}

// Two hours of silence are counted, not held: the run with --wav takes no
// more memory than one without the pause, to a stream of zeros or to a file.
TEST_F(ProgramTest, aLongPauseCostsARecordingNoMemory) {
    const std::string paused = file("pause.keys", "Bob\nRED\n{Wait 7200}x\n");
    const std::string unpaused = file("plain.keys", "Bob\nRED\nx\n");
    const std::string wavFile = (dir / "pause.wav").string();
    const Ran plain = run({"--headless", "--keys", unpaused, "--dump", "/dev/null", "--wav", "/dev/null"});
    ASSERT_EQ(plain.status, exitStatusScriptUsedUp) << plain.err;
    for (const std::string& wav : {std::string("/dev/null"), wavFile}) {
        const Ran ran = run({"--headless", "--keys", paused, "--dump", "/dev/null", "--wav", wav});
        EXPECT_EQ(ran.status, exitStatusScriptUsedUp) << ran.err;
        EXPECT_LT(ran.peakKb, plain.peakKb + 8 * 1024) << wav;
        if (!sanitized) {
            EXPECT_LT(ran.peakKb, 32 * 1024) << wav;
        }
    }
    expectHeaderMatchesFile(wavFile);
    EXPECT_GE(fs::file_size(wavFile), 7200u * 48'000 * 2) << "the pause is in the file";
}

// The largest size a WAV's header can say: the recording stops there, told,
// with the header right (the silence is a hole: no disk is used).
TEST_F(ProgramTest, aWavStopsAt4GiBWithItsHeaderRight) {
    const std::string keys = file("day.keys", "{Wait 86400}quit\n");
    const std::string wav = (dir / "day.wav").string();
    const Ran ran = run({"--headless", "--keys", keys, "--dump", "/dev/null", "--wav", wav});
    EXPECT_EQ(ran.status, exitStatusEnded) << ran.err;
    EXPECT_EQ(ran.err, "gourdfray: " + wav + " has reached 4 GiB, the most a WAV can hold; the recording stops here\n");
    expectHeaderMatchesFile(wav);
    EXPECT_EQ(fs::file_size(wav), 44 + 0xFFFF'FFFFull - 36 - 1);
}

// Instants as late as a script may give: the WAV to a file reaches its
// largest size and says so, its header right; into /dev/null nothing is
// written at all. Past the latest instant the script is refused.
TEST_F(ProgramTest, aFarOffInstantIsRecordedOrToldAtTheLimit) {
    const std::string limitLine = " has reached 4 GiB, the most a WAV can hold; the recording stops here\n";
    struct Case {
        std::string script;
        bool toFile;
        int status;
        std::string says;  // after "gourdfray: " and the path, or the whole line
    };
    std::string years;
    for (int i = 0; i < 11'575; ++i) years += "{Wait 86400}";
    const Case cases[] = {
        {"{At 161100000}quit\n", true, exitStatusEnded, limitLine},
        {"Bob\nRED\n{At 999999999} ", true, exitStatusScriptUsedUp, limitLine},
        {"{At 999999999}quit\n", false, exitStatusEnded, ""},
        {years + "quit\n", false, exitStatusBadInput, ":1:138889: the pauses so far take the time past 999999999 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 40));
        const std::string keys = file("late.keys", c.script);
        const std::string wav = c.toFile ? (dir / "late.wav").string() : "/dev/null";
        const Ran ran = run({"--headless", "--keys", keys, "--dump", "/dev/null", "--wav", wav});
        EXPECT_EQ(ran.status, c.status) << ran.err;
        if (c.says.empty()) EXPECT_EQ(ran.err, "");
        else if (c.toFile) EXPECT_EQ(ran.err.substr(0, ran.err.find('\n') + 1), "gourdfray: " + wav + c.says);
        else EXPECT_NE(ran.err.find(keys + c.says), std::string::npos) << ran.err;
        if (!c.toFile) continue;
        expectHeaderMatchesFile(wav);
        EXPECT_EQ(fs::file_size(wav), 44 + 0xFFFF'FFFFull - 36 - 1);
        fs::remove(wav);
    }
}

// Ten days of silence into /dev/null cost nothing: none of it is written.
TEST_F(ProgramTest, TenDaysOfSilenceIntoDevNullTakeUnderASecond) {
    const std::string keys = file("days.keys", "Bob\nRED\n{At 864000}x\n{Wait 86400}quit\n");
    const auto began = std::chrono::steady_clock::now();
    const Ran ran = run({"--headless", "--keys", keys, "--dump", "/dev/null", "--wav", "/dev/null"});
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(ran.status, exitStatusScriptUsedUp) << ran.err;
    EXPECT_LT(took, sanitized ? std::chrono::seconds(10) : std::chrono::seconds(1));
}

// --max-output bounds the dump, to a file or to standard output: a screen
// that would go past it is not written, and the run stops there with status
// 2 and one line, the dump the unbounded one's first screens to the byte.
TEST_F(ProgramTest, aDumpStopsAtItsBoundOnAWholeScreen) {
    const std::string keys = file("fight.keys", wholeFight());
    const std::string freeDump = (dir / "free.dump").string();
    const Ran free = run({"--headless", "--keys", keys, "--dump", freeDump});
    ASSERT_EQ(free.status, exitStatusEnded) << free.err;
    const std::string whole = contents(freeDump);
    std::size_t threeScreens = 0;
    for (int n = 0; n < 3; ++n) threeScreens = whole.find("\n\nscreen ", threeScreens + 1);
    ASSERT_NE(threeScreens, std::string::npos);
    threeScreens += 2;  // the third screen's blank line
    const std::string limit = std::to_string(threeScreens + 100);

    const std::string bounded = (dir / "bounded.dump").string();
    for (const std::string& to : {bounded, std::string("-")}) {
        const Ran ran = run({"--headless", "--keys", keys, "--dump", to, "--max-output", limit});
        EXPECT_EQ(ran.status, exitStatusBadInput) << to;
        EXPECT_EQ(ran.err, "gourdfray: the dump to " + (to == "-" ? std::string("standard output") : to) +
                               " has reached --max-output " + limit +
                               "; the run stops here, the dump whole up to there\n");
        EXPECT_EQ(to == "-" ? ran.out : contents(bounded), whole.substr(0, threeScreens)) << to;
    }
    // Into /dev/null nothing is kept, and nothing is bounded.
    const Ran discarded = run({"--headless", "--keys", keys, "--dump", "/dev/null", "--max-output", "1"});
    EXPECT_EQ(discarded.status, exitStatusEnded) << discarded.err;
}

// A write that fails ends the run with status 2 and one line saying which
// file and why; the game is not stopped by a recording that fails.
TEST_F(ProgramTest, aFileThatFillsUpEndsTheRunWithStatus2AndOneLine) {
    const std::string keys = file("title.keys", titleOnly);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"--wav", "/dev/full"},
         "gourdfray: writing /dev/full failed: No space left on device; the recording stops here\n"},
        {{"--sound-log", "/dev/full"},
         "gourdfray: writing /dev/full failed: No space left on device; the recording stops here\n"},
        {{"--dump", "/dev/full"},
         "gourdfray: writing the dump to /dev/full failed: No space left on device; the dump stops before its first "
         "screen\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--keys", keys};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.args[0] != "--dump") args.insert(args.end(), {"--dump", "/dev/null"});
        const Ran ran = run(args);
        EXPECT_EQ(ran.status, exitStatusBadInput) << c.args[0];
        EXPECT_EQ(ran.err, c.says);
        EXPECT_EQ(ran.out, "");
    }
}

// A small file system of the test's own, filled up by the run.
class FullDisk {
public:
    explicit FullDisk(const fs::path& at) : path_(at) {
        fs::create_directory(path_);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=256k") == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~FullDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // Takes all but `room` bytes of the file system.
    void leaveRoom(std::size_t room) const {
        std::ofstream filler(path_ / "filler", std::ios::binary);
        filler << std::string(256 * 1024 - room, 'x');
    }

private:
    fs::path path_;
    bool mounted_ = false;
    std::string why_;
};

// On a full disk the WAV holds the samples that landed, its header says so,
// and the sound log ends on its last whole line; both are the beginning of
// what the same run records on a disk with room.
TEST_F(ProgramTest, onAFullDiskARecordingKeepsWhatLandedWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const FullDisk disk(dir / "small");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
    struct Case {
        std::string option, name;
        std::string keys;
        std::size_t room;  // what is left of the 256 KiB for the file
        std::size_t headerBytes;
    };
    const std::vector<Case> cases = {
        {"--wav", "title.wav", titleOnly, 128 * 1024, 44},  // the melody until quit: 226 kB
        {"--sound-log", "fight.log", wholeFight(), 8 * 1024, 0},  // 12 kB of lines
    };
    for (const Case& c : cases) {
        fs::remove(dir / "small" / "filler");
        disk.leaveRoom(c.room);
        const std::string keys = file("game.keys", c.keys);
        const std::string full = (dir / "small" / c.name).string();
        const std::string roomy = (dir / c.name).string();
        const Ran ran = run({"--headless", "--keys", keys, "--dump", "/dev/null", c.option, full});
        EXPECT_EQ(ran.status, exitStatusBadInput) << c.option;
        EXPECT_EQ(ran.err, "gourdfray: writing " + full + " failed: No space left on device; the recording stops here\n");
        const Ran reference = run({"--headless", "--keys", keys, "--dump", "/dev/null", c.option, roomy});
        EXPECT_EQ(reference.status, exitStatusEnded) << reference.err;

        const std::string cut = contents(full), whole = contents(roomy);
        ASSERT_GT(cut.size(), c.headerBytes) << c.option;
        ASSERT_LT(cut.size(), whole.size()) << c.option;
        EXPECT_EQ(cut.substr(c.headerBytes), whole.substr(c.headerBytes, cut.size() - c.headerBytes)) << c.option;
        if (c.option == "--wav") expectHeaderMatchesFile(full);
        else EXPECT_EQ(cut.back(), '\n') << "whole lines only";
        fs::remove(full);
    }
}

// Into a pipe the WAV is one stream, a header of unknown length and then
// every sample, the pause at the prompt as zeros: sox reads back exactly the
// samples of the same run recorded to a file.
TEST_F(ProgramTest, aWavIntoAPipeIsOneStreamThatSoxReadsWhole) {
    GOURDFRAY_NEEDS_TOOL("sox", "sox");
    const std::string keys = file("title.keys", "{Wait 2.5}" + std::string(titleOnly));
    const std::string fifo = (dir / "wav.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string raw = (dir / "piped.raw").string();

    std::vector<std::string> soxArgs = {"sox", "-V1", "-t", "wav", fifo, "-t", "raw", raw};
    std::vector<char*> argv;
    for (std::string& a : soxArgs) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t sox = 0;
    ASSERT_EQ(::posix_spawnp(&sox, "sox", nullptr, nullptr, argv.data(), environ), 0);
    const Ran piped = run({"--headless", "--keys", keys, "--dump", "/dev/null", "--wav", fifo});
    int soxStatus = 0;
    ASSERT_EQ(::waitpid(sox, &soxStatus, 0), sox);
    EXPECT_TRUE(WIFEXITED(soxStatus) && WEXITSTATUS(soxStatus) == 0);
    EXPECT_EQ(piped.status, exitStatusEnded) << piped.err;
    EXPECT_EQ(piped.err, "");

    const std::string wav = (dir / "title.wav").string();
    const Ran filed = run({"--headless", "--keys", keys, "--dump", "/dev/null", "--wav", wav});
    ASSERT_EQ(filed.status, exitStatusEnded) << filed.err;
    const std::string samples = contents(wav).substr(44);
    EXPECT_GT(samples.size(), 2u * 216'000) << "the melody and the pause after it";
    EXPECT_TRUE(contents(raw) == samples) << "sox read " << fs::file_size(raw) << " bytes of samples, the file holds "
                                          << samples.size();
}

// `| head -c 100`: the reader goes away and the dump fails like any write.
TEST_F(ProgramTest, aDumpIntoAPipeItsReaderClosedEndsWithStatus2) {
    const std::string keys = file("fight.keys", wholeFight());
    const std::string errPath = (dir / "stderr").string();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // As a shell starts it: SIGPIPE at its default.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> args = {GOURDFRAY_BINARY, "--headless", "--keys", keys};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, GOURDFRAY_BINARY, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    ASSERT_EQ(spawned, 0);
    char first[100];
    std::size_t got = 0;
    while (got < sizeof first) {
        const ssize_t n = ::read(fds[0], first + got, sizeof first - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    EXPECT_EQ(std::string(first, 9), "screen 1 ");
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), exitStatusBadInput);
    // How many screens the pipe took before its reader went is the system's business.
    EXPECT_TRUE(std::regex_match(contents(errPath),
                                 std::regex("gourdfray: writing the dump to standard output failed: Broken pipe; the "
                                            "dump stops after screen [0-9]+, whole\n")))
        << contents(errPath);
}

// Any two of the run's files that are one file are refused before anything
// is written: by path, by another name (a link, ./, ..), by standard input
// and output, and a file still to be made by two options.
TEST_F(ProgramTest, refusesTwoOptionsThatNameOneFile) {
    const std::string script = "quit\n";
    const std::string keys = file("game.keys", script);
    const std::string fresh = (dir / "fresh").string();
    const std::string target = (dir / "target").string();
    fs::create_hard_link(keys, dir / "hard.keys");
    fs::create_symlink(target, dir / "link");
    fs::create_directory(dir / "sub");
    struct Case {
        std::vector<std::string> args;
        bool keysOnStandardInput;
    };
    const std::vector<Case> cases = {
        {{"--keys", "-", "--dump", keys}, true},
        {{"--keys", "-", "--sound-log", keys}, true},
        {{"--keys", keys, "--sound-log", keys}, false},
        {{"--keys", keys, "--wav", keys}, false},
        {{"--keys", keys, "--dump", (dir / "hard.keys").string()}, false},
        {{"--keys", keys, "--dump", fresh, "--wav", fresh}, false},
        {{"--keys", keys, "--wav", fresh, "--sound-log", (dir / "sub" / ".." / "." / "fresh").string()}, false},
        {{"--keys", keys, "--dump", (dir / "link").string(), "--wav", target}, false},
        {{"--keys", keys, "--wav", "/dev/stdout"}, false},  // standard output is the dump here
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran ran = run(args, c.keysOnStandardInput ? keys : "/dev/null");
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(ran.status, exitStatusBadInput) << shown;
        EXPECT_TRUE(std::regex_match(ran.err, std::regex("gourdfray: .* are the same file; each needs a file of its own\n")))
            << shown << ran.err;
        EXPECT_EQ(ran.out, "") << shown;
        EXPECT_EQ(contents(keys), script) << shown;
        EXPECT_FALSE(fs::exists(fresh)) << shown;
        EXPECT_FALSE(fs::exists(target)) << shown;
    }

    // Devices take any number of writers, and two readers may share a file.
    const Ran shared = run({"--headless", "--keys", keys, "--dump", "/dev/null", "--wav", "/dev/null",
                            "--sound-log", "/dev/null"});
    EXPECT_EQ(shared.status, exitStatusEnded) << shared.err;
}

// No file of the run may be a picture that --png DIR writes or replaces: a
// dump or a key script named as one, one there already by another name,
// one in a folder that the run is yet to make. Nothing is written.
TEST_F(ProgramTest, refusesAFileThatThePngFolderWouldWrite) {
    const std::string script = "quit\n";
    const std::string pictures = (dir / "pictures").string();
    fs::create_directory(pictures);
    const std::string keysThere = (dir / "pictures" / "screen-0003.png").string();
    std::ofstream(keysThere) << script;
    const std::string keys = file("game.keys", script);
    const std::string linked = (dir / "linked").string();
    fs::create_directory(linked);
    fs::create_symlink(keys, dir / "linked" / "screen-0002.png");
    const std::string unmade = (dir / "unmade").string();
    struct Case {
        std::vector<std::string> args;
        std::string says;
        std::string input = "/dev/null";
    };
    const std::vector<Case> cases = {
        {{"--keys", keys, "--dump", pictures + "/screen-0001.png", "--png", pictures}, "--dump " + pictures + "/screen-0001.png"},
        {{"--keys", keysThere, "--png", pictures}, "--keys " + keysThere},
        {{"--keys", keys, "--png", linked}, "--keys " + keys},  // its screen-0002.png links to the script
        {{"--keys", "-", "--png", pictures}, "--keys - (standard input)", keysThere},
        {{"--keys", keys, "--wav", pictures + "/screen-12345.png.part", "--png", pictures}, "--wav " + pictures + "/screen-12345.png.part"},
        {{"--keys", keys, "--sound-log", unmade + "/screen-0001.png", "--png", unmade}, "--sound-log " + unmade + "/screen-0001.png"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran ran = run(args, c.input);
        const std::string png = c.args.back();
        EXPECT_EQ(ran.status, exitStatusBadInput) << c.says;
        EXPECT_EQ(ran.err, "gourdfray: --png " + png + " would write over " + c.says + "; each needs a file of its own\n");
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(contents(keysThere), script);
        EXPECT_EQ(contents(keys), script);
        EXPECT_FALSE(fs::exists(pictures + "/screen-0001.png")) << c.says;
        EXPECT_FALSE(fs::exists(unmade)) << c.says;
    }

    // Other names in the folder are the user's own: nothing is refused.
    const std::string notes = (dir / "pictures" / "screen-1.png").string();
    const Ran beside = run({"--headless", "--keys", keys, "--dump", notes, "--png", (dir / "fresh").string()});
    EXPECT_EQ(beside.status, exitStatusEnded) << beside.err;
    const Ran other = run({"--headless", "--keys", keys, "--dump", (dir / "pictures" / "notes.txt").string(),
                           "--sound-log", notes, "--png", (dir / "more").string()});
    EXPECT_EQ(other.status, exitStatusEnded) << other.err;
}

// After {Wait S} the time line is no longer on a whole count: the sound log
// shows the starts that follow with three decimals, as the README says.
TEST_F(ProgramTest, theSoundLogShowsStartsBetweenCountsAfterAWait) {
    const std::string keys = file("wait.keys", "Bob\nRED\n{Wait 0.3}   ");
    const std::string log = (dir / "sound.log").string();
    const Ran ran = run({"--headless", "--keys", keys, "--dump", "/dev/null", "--sound-log", log});
    EXPECT_EQ(ran.status, exitStatusScriptUsedUp) << ran.err;
    std::istringstream lines(contents(log));
    const std::regex whole("[0-9]+ [0-9]+ (tone|rest|gap) [0-9]+");
    // 0.3 s is 357,954 ticks, 174 counts and 1,602 ticks: .782 of a count.
    const std::regex between("[0-9]+\\.782 [0-9]+ (tone|rest|gap) [0-9]+");
    int wholeLines = 0, laterLines = 0;
    for (std::string line; std::getline(lines, line);) {
        if (laterLines == 0 && std::regex_match(line, whole)) ++wholeLines;
        else if (std::regex_match(line, between)) ++laterLines;
        else ADD_FAILURE() << line;
    }
    EXPECT_GT(wholeLines, 0) << "the title melody, before the wait";
    EXPECT_GT(laterLines, 0) << "the fight, after it";
}

}  // namespace
}  // namespace gourdfray
