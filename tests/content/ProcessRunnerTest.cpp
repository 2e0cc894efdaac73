// Process runner and its logged variants, with /bin/sh -c children.
#include "content/ProcessRunner.h"

#include "content/DownloadText.h"

#include "support/LogProbe.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <set>
#include <sstream>

using namespace varnellobby;

namespace {

std::vector<std::string> Shell(const std::string& script)
{
    return { "/bin/sh", "-c", script };
}

// Shell script printing count lines "line N" (1-based).
std::string NumberedLines(int count, const std::string& format = "line %d\\n")
{
    return "i=1; while [ $i -le " + std::to_string(count) + " ]; do printf '" + format + "' $i; i=$((i+1)); done";
}

} // namespace

TEST(ProcessRunner, ExitCodesAndMergedOutput)
{
    struct Case {
        std::string script;
        int exitCode;
        std::string output;
    };
    const Case cases[] = {
        { "exit 0", 0, "" },
        { "echo out; echo err >&2; exit 3", 3, "out\nerr\n" },
        { "echo before; kill -9 $$", 137, "before\n" },
        { "kill -TERM $$", 143, "" },
        { "exit 255", 255, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ProcessResult result = RunProcess(Shell(c.script));
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.output, c.output);
    }
}

TEST(ProcessRunner, ProgramThatCannotStartGives127AndNoOutput)
{
    for (const std::string program : { "/nonexistent/ombrix-tool", "ombrix-no-such-program-on-path", "/etc/passwd" }) {
        SCOPED_TRACE(program);
        const ProcessResult result = RunProcess({ program, "--help" });
        EXPECT_EQ(result.exitCode, 127);
        EXPECT_EQ(result.output, "");
    }
}

TEST(ProcessRunner, EmptyCommandStartsNothing)
{
    const ProcessResult result = RunProcess({});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.output, "empty command");
}

TEST(ProcessRunner, EnvironmentAdditionsReachTheChildAndReplaceValues)
{
    ombrixtest::ScopedEnv old("OMBRIX_RUNNER_VALUE", "old");
    const ProcessResult result = RunProcess(Shell("printf '%s|%s|%s' \"$OMBRIX_RUNNER_VALUE\" \"$OMBRIX_RUNNER_NEW\" \"$HOME\""),
        { "OMBRIX_RUNNER_VALUE=new", "OMBRIX_RUNNER_NEW=a=b", "=skipped", "NOEQUALS" });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "new|a=b|" + std::string(getenv("HOME")));
}

TEST(ProcessRunner, LobbyPasswordNeverReachesAChild)
{
    ombrixtest::ScopedEnv password("VARNEL_LOBBY_PASSWORD", "hunter2");
    const std::string script = "env | grep -c '^VARNEL_LOBBY_PASSWORD=' || true";
    EXPECT_EQ(RunProcess(Shell(script)).output, "0\n");
    EXPECT_EQ(RunProcess(Shell(script), { "VARNEL_LOBBY_PASSWORD=again" }).output, "0\n");
}

TEST(ProcessRunner, ProgramIsSearchedAlongTheChildsPath)
{
    const auto folder = ombrixtest::MakeTempDir("ombrix-runner-path");
    ombrixtest::WriteFile(folder / "ombrix-path-probe", "#!/bin/sh\necho probed\n");
    std::filesystem::permissions(folder / "ombrix-path-probe", std::filesystem::perms::owner_all);
    const ProcessResult result = RunProcess({ "ombrix-path-probe" }, { "PATH=" + folder.string() + ":/usr/bin:/bin" });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "probed\n");
    std::filesystem::remove_all(folder);
}

TEST(ProcessRunner, LongOutputIsKeptWhole)
{
    const ProcessResult result = RunProcess(Shell("head -c 300000 /dev/zero | tr '\\0' x; echo; echo tail"));
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(result.output.size(), 300000u + 1 + 5);
    EXPECT_EQ(result.output.find_first_not_of('x'), 300000u);
    EXPECT_EQ(result.output.substr(300001), "tail\n");
}

TEST(ProcessRunner, ChildGetsOnlyTheStandardDescriptors)
{
    // Opened the way a library might: inheritable, in this process only.
    const int leaked = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    ASSERT_EQ(fcntl(leaked, F_GETFD) & FD_CLOEXEC, 0);
    const ProcessResult result = RunProcess(Shell("ls /proc/$$/fd; true"));
    close(leaked);
    ASSERT_EQ(result.exitCode, 0);
    std::istringstream lines(result.output);
    std::set<std::string> held;
    std::string fd;
    while (std::getline(lines, fd))
        held.insert(fd);
    EXPECT_EQ(held.count(std::to_string(leaked)), 0u) << "the inheritable descriptor reached the child";
    EXPECT_EQ(held, (std::set<std::string> { "0", "1", "2" }));
}

TEST(ProcessRunner, CapturedOutputIsCappedAndTheChildStillEnds)
{
    const size_t extra = 100000;
    const ProcessResult result = RunProcess(Shell("head -c " + std::to_string(kMaxCapturedOutputBytes + extra)
        + " /dev/zero | tr '\\0' x; echo done >&2"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.size(), kMaxCapturedOutputBytes);
    EXPECT_TRUE(ombrixtest::LogHas("process runner: output of /bin/sh beyond"));
}

TEST(ProcessRunner, ChildRunsInItsOwnProcessGroupWithoutInput)
{
    const ProcessResult result = RunProcess(Shell(
        "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = \"$$\" ] && echo own group; readlink /proc/$$/fd/0"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "own group\n/dev/null\n");
}

TEST(ProcessRunner, SetStopFlagStartsNoChild)
{
    const auto folder = ombrixtest::MakeTempDir("ombrix-runner-stop");
    const auto marker = folder / "started";
    const StopFlag stop { true };
    const ProcessResult result = RunProcess(Shell("touch '" + marker.string() + "'"), {}, &stop);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_FALSE(result.output.empty());

    std::vector<std::string> log;
    EXPECT_FALSE(RunSyncCommand(Shell("touch '" + marker.string() + "'"), log, {}, &stop));
    EXPECT_FALSE(RunLoggedMapDownload(Shell("touch '" + marker.string() + "'"), "M", log, nullptr, &stop));
    EXPECT_FALSE(std::filesystem::exists(marker));

    // A flag that stays clear changes nothing.
    const StopFlag clear { false };
    EXPECT_EQ(RunProcess(Shell("echo ran; exit 4"), {}, &clear).exitCode, 4);
    log.clear();
    EXPECT_TRUE(RunSyncCommand(Shell("exec >/dev/null; sleep 0.2; touch '" + marker.string() + "'"), log, {}, &clear));
    EXPECT_TRUE(std::filesystem::exists(marker));
    std::filesystem::remove_all(folder);
}

TEST(RunSyncCommand, LogsCommandOutputAndOutcome)
{
    std::vector<std::string> log;
    EXPECT_TRUE(RunSyncCommand(Shell("echo a; echo; echo 'b\r'"), log, { "PKF_RAPID_REPO_MASTER=http://x/y z" }));
    const std::vector<std::string> expected {
        "sync running: 'PKF_RAPID_REPO_MASTER=http://x/y z' /bin/sh -c 'echo a; echo; echo '\\''b\\r'\\'''",
        "sync: a",
        "sync: b\\r",
        "sync command complete",
    };
    EXPECT_EQ(log, expected);
}

TEST(RunSyncCommand, ShownCommandsCarryNoAddressCredentials)
{
    std::vector<std::string> log;
    ASSERT_TRUE(RunSyncCommand({ "/bin/true", "https://bob:Pw2@mirror.invalid/a b", "-o", "/tmp/x@y" }, log,
        { "PKF_RAPID_REPO_MASTER=http://alice:S3cret@repo.invalid/index.gz" }));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "sync running: PKF_RAPID_REPO_MASTER=http://repo.invalid/index.gz /bin/true "
                           "'https://mirror.invalid/a b' -o /tmp/x@y");
    std::vector<std::string> mapLog;
    ASSERT_TRUE(RunLoggedMapDownload({ "/bin/true", "http://alice:S3cret@127.0.0.1:9/maps/x.vd7" }, "x", mapLog, {}));
    ASSERT_FALSE(mapLog.empty());
    EXPECT_EQ(mapLog.front(), "sync running: /bin/true http://127.0.0.1:9/maps/x.vd7");
}

TEST(RunSyncCommand, FailuresAreLoggedWithTheExitCode)
{
    std::vector<std::string> log;
    EXPECT_FALSE(RunSyncCommand(Shell("kill -9 $$"), log));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.back(), "sync command failed with exit 137");

    log.clear();
    EXPECT_FALSE(RunSyncCommand({ "/nonexistent/pakfetch", "--x" }, log));
    const std::vector<std::string> missing { "sync running: /nonexistent/pakfetch --x", "sync command failed with exit 127" };
    EXPECT_EQ(log, missing);

    log.clear();
    EXPECT_FALSE(RunSyncCommand({}, log));
    const std::vector<std::string> empty { "sync running: ", "sync: empty command", "sync command failed with exit -1" };
    EXPECT_EQ(log, empty);
}

TEST(RunSyncCommand, LogsAtMost80LinesOf180Bytes)
{
    std::vector<std::string> log;
    ASSERT_TRUE(RunSyncCommand(Shell("head -c 300 /dev/zero | tr '\\0' y; echo; " + NumberedLines(99)), log));
    ASSERT_EQ(log.size(), 1u + 80u + 1u);
    EXPECT_EQ(log[1], "sync: " + std::string(180, 'y'));
    EXPECT_EQ(log[2], "sync: line 1");
    EXPECT_EQ(log[80], "sync: line 79");
}

TEST(RunLoggedMapDownload, ReportsEachNewPercentOnce)
{
    struct Case {
        std::string script;
        bool ok;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        { "printf '10.7%%\\r10.9%% done\\r50%%\\n'; printf 'no number here %%\\n'; printf '150%%'", true,
            { "map download M: 10%", "map download M: 50%", "map download M: 100%" } },
        { "echo fetching; echo done", true, { "map download M: 100%" } },
        { "printf '42%%\\r99%%\\r'", true, { "map download M: 42%", "map download M: 99%", "map download M: 100%" } },
        { "printf '30%%\\n'; exit 22", false, { "map download M: 30%" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<std::string> reports;
        std::vector<std::string> log;
        const bool ok = RunLoggedMapDownload(Shell(c.script), "M", log, [&](const std::string& line) { reports.push_back(line); });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(log.front(), "sync running: " + ShellQuoteCommand(Shell(c.script)));
        if (!c.ok)
            EXPECT_EQ(log.back(), "sync command failed with exit 22");
        else
            EXPECT_NE(log.back(), "sync command complete");
    }
}

TEST(RunLoggedMapDownload, LogsAtMost20CleanedLines)
{
    std::vector<std::string> log;
    ASSERT_TRUE(RunLoggedMapDownload(Shell(NumberedLines(100, "\\033line %d \\n")), "M", log, nullptr));
    ASSERT_EQ(log.size(), 1u + 20u);
    EXPECT_EQ(log[1], "sync: line 1");
    EXPECT_EQ(log[20], "sync: line 20");
}
