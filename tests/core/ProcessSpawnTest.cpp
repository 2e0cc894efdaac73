// The one way the program starts other programs: the environment without the
// lobby's secrets, only the standard descriptors, the program found along the
// child's PATH, and the desktop opener started through it.
#include "core/ProcessSpawn.h"

#include "support/OpenerStandin.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

using ombrixtest::ScopedEnv;

int WaitExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HasEntry(const std::vector<std::string>& environment, const std::string& prefix)
{
    return std::any_of(environment.begin(), environment.end(),
        [&prefix](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
}

} // namespace

TEST(ProcessSpawn, SplitEnvironmentAssignments)
{
    const auto pairs = SplitEnvironmentAssignments({ "A=1", "B=", "=x", "C", "D=e=f" });
    const std::vector<std::pair<std::string, std::string>> expected { { "A", "1" }, { "B", "" }, { "D", "e=f" } };
    EXPECT_EQ(pairs, expected);
}

TEST(ProcessSpawn, TheChildEnvironmentHoldsNoSecret)
{
    struct Case {
        const char* name;
        bool secret;
    };
    const Case cases[] {
        { "VARNEL_LOBBY_PASSWORD", true },
        { "VARNEL_MAP_MIRROR_URL", true },
        { "VARNEL_ENGINE_MIRROR_URL", true },
        { "VARNEL_ENGINE_RELEASE_URL", true },
        { "VARNEL_ENGINE_RELEASE_METADATA_URL", true },
        { "OMBRIX_RAPID_REPO_MASTER", true },
        { "VARNEL_LOBBY_USER", false },
        { "VARNEL_LOBBY_PASSWORDS", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv inherited(c.name, "http://alice:S3cret@127.0.0.1:9/x");
        EXPECT_EQ(IsSecretVariable(c.name), c.secret);
        EXPECT_EQ(HasEntry(BuildChildEnvironment({}), std::string(c.name) + "="), !c.secret);
        // An addition of a secret variable is dropped as well.
        ScopedEnv unset(c.name, std::nullopt);
        EXPECT_EQ(HasEntry(BuildChildEnvironment({ std::string(c.name) + "=again" }), std::string(c.name) + "="),
            !c.secret);
    }
    ScopedEnv kept("OMBRIX_SPAWN_VALUE", "old");
    const std::vector<std::string> replaced = BuildChildEnvironment({ "OMBRIX_SPAWN_VALUE=new", "OMBRIX_SPAWN_NEW=a=b" });
    EXPECT_TRUE(HasEntry(replaced, "OMBRIX_SPAWN_VALUE=new"));
    EXPECT_FALSE(HasEntry(replaced, "OMBRIX_SPAWN_VALUE=old"));
    EXPECT_TRUE(HasEntry(replaced, "OMBRIX_SPAWN_NEW=a=b"));
}

TEST(ProcessSpawn, OnlyTheChosenStandardDescriptorsReachTheChild)
{
    ombrixtest::ScopedTempHome home;
    const std::filesystem::path listing = home.Root() / "listing";
    // An inheritable descriptor, as a library might leave one.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    const int output = ::open(listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(output, 3);

    ProcessSpawnRequest request;
    request.argv = { "/bin/sh", "-c", "ls /proc/$$/fd; readlink /proc/$$/fd/0" };
    request.output = ChildStream::Descriptor(output);
    const ProcessSpawnResult started = SpawnProcess(request);
    ::close(output);
    ::close(leaked);
    ASSERT_GT(started.pid, 0) << started.error;
    EXPECT_EQ(WaitExit(started.pid), 0);
    EXPECT_EQ(ombrixtest::ReadFile(listing), "0\n1\n2\n/dev/null\n");
}

TEST(ProcessSpawn, AProgramIsSearchedAlongTheChildsPathOrReportedMissing)
{
    ombrixtest::ScopedTempHome home;
    const std::filesystem::path bin = home.Root() / "bin";
    ombrixtest::WriteFile(bin / "ombrix-spawn-probe", "#!/bin/sh\nexit 7\n");
    std::filesystem::permissions(bin / "ombrix-spawn-probe", std::filesystem::perms::owner_all);

    ProcessSpawnRequest request;
    request.argv = { "ombrix-spawn-probe" };
    request.environment = { "PATH=" + bin.string() };
    const ProcessSpawnResult found = SpawnProcess(request);
    ASSERT_GT(found.pid, 0);
    EXPECT_EQ(WaitExit(found.pid), 7);

    request.environment = { "PATH=/nonexistent" };
    const ProcessSpawnResult missing = SpawnProcess(request);
    EXPECT_EQ(missing.pid, -1);
    EXPECT_EQ(missing.error, ENOENT);
}

TEST(ProcessSpawn, TheDesktopOpenerGetsTheTargetAloneWithoutSecretsOrDescriptors)
{
    ombrixtest::ScopedTempHome home;
    ombrixtest::OpenerStandin opener(home.Root());
    ScopedEnv password("VARNEL_LOBBY_PASSWORD", "hunter2-lobby");
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);

    const std::string target = "https://example.invalid/a b;touch pwned$(id)'\"";
    std::string error;
    const bool started = OpenWithDesktopHandler(target, error);
    ::close(leaked);
    ASSERT_TRUE(started) << error;
    ASSERT_TRUE(opener.WaitForStart());
    EXPECT_EQ(opener.Arguments(), "[" + target + "]\n");
    EXPECT_EQ(opener.Environment().find("hunter2-lobby"), std::string::npos);
    EXPECT_EQ(opener.Descriptors(), (std::set<std::string> { "0", "1", "2" }));
}
