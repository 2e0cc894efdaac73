// Child processes for the end-to-end tests; see ProgramProcess.h.
#include "support/ProgramProcess.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace ombrixtest {

namespace {

// Starts programs by fork and exec and watches them through their exit status, output or log.
// Environments travel as maps, are flattened to NAME=value strings and then to pointer arrays just
// before a fork. ChildProcess owns at most one process id: a successful Wait reaps the child and
// keeps its status, and the destructor kills what is still running. The X server wrapper hands its
// own forked process to such an object, and the log helpers poll a data folder while checking that
// the child lives.
std::vector<std::string> EnvironmentStrings(const std::map<std::string, std::string>& environment)
{
    std::vector<std::string> strings;
    for (const auto& [name, value] : environment)
        strings.push_back(name + "=" + value);
    return strings;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    // The pointers refer into the given strings, which must outlive them and not be changed
    // meanwhile. The closing null pointer marks the end of the list for exec.
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

std::map<std::string, std::string> BaseChildEnvironment()
{
    std::map<std::string, std::string> environment;
    for (const char* name : { "DISPLAY", "XAUTHORITY", "PATH" }) {
        // Unset variables are left out rather than passed on as empty ones.
        if (const char* value = std::getenv(name))
            environment[name] = value;
    }
    if (!environment.count("PATH"))
        environment["PATH"] = "/usr/bin:/bin";
    // The test run's settings, set here so a child never depends on how the
    // runner passed them on. The software GL driver leaks a little on exit,
    // which is not this program's to report.
    environment["MESA_GL_VERSION_OVERRIDE"] = "4.6COMPAT";
    environment["MESA_GLSL_VERSION_OVERRIDE"] = "460";
    environment["SDL_AUDIODRIVER"] = "dummy";
    environment["LIBGL_ALWAYS_SOFTWARE"] = "1";
    environment["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0";
    // The first undefined behaviour found ends the child with a failing status, so a check of the
    // exit code notices it.
    environment["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1";
    return environment;
}

ChildProcess::~ChildProcess()
{
    // Not true once Wait has reaped the child, so an id the system may have reused is not killed.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
    const std::map<std::string, std::string>& environment, const std::string& workingDir,
    const std::string& outputFile)
{
    std::vector<std::string> argvStrings { program };
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = EnvironmentStrings(environment);
    // All strings and arrays are built before the fork, so the child need not allocate memory
    // between fork and exec.
    std::vector<char*> argv = Pointers(argvStrings);
    std::vector<char*> envp = Pointers(envStrings);

    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Opened before the chdir, so a relative output path counts from the parent's directory,
        // while a relative program path counts from workingDir.
        const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0)
            _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    // Start reports only that the fork worked; a program that could not be run shows up in Wait as
    // exit code 127.
    m_pid = pid;
    return true;
}

bool ChildProcess::Signal(int signal)
{
    // The check on m_pid matters: kill with -1 would signal every process the user may signal.
    return m_pid > 0 && kill(m_pid, signal) == 0;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    // A child already reaped cannot be waited for again, so later calls return the stored status.
    if (m_pid <= 0)
        return m_status;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // Does not block, so a timeout of 0 makes exactly one check. The status is the raw wait
        // value, to be read with WIFEXITED and the like.
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            m_status = status;
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ProgramLogText(const std::filesystem::path& dataFolder)
{
    std::error_code error;
    // With the error code a missing folder gives an empty loop and so an empty text, as before the
    // program's first log line. Among several matching logs the one listed first is returned, and
    // that order is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder / "logs", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("tavrin-", 0) == 0 && entry.path().extension() == ".log")
            return ReadFile(entry.path());
    }
    return {};
}

std::map<std::string, std::string> ProgramRunEnvironment(const std::filesystem::path& root)
{
    const std::filesystem::path home = root / "home";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(root / "tmp");
    std::map<std::string, std::string> environment = BaseChildEnvironment();
    // Home, settings, data and temporary files all point below root, which keeps a run away from
    // the user's own folders.
    environment["HOME"] = home.string();
    environment["XDG_CONFIG_HOME"] = (home / ".config").string();
    environment["XDG_DATA_HOME"] = (home / ".local" / "share").string();
    environment["TMPDIR"] = (root / "tmp").string();
    return environment;
}

bool WaitForProgramLog(ChildProcess& child, const std::filesystem::path& dataFolder, const std::string& text,
    std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ProgramLogText(dataFolder).find(text) != std::string::npos)
            return true;
        // Tests whether a status exists, not its value, so an exit with code 0 also ends the wait.
        // The log is searched first, so text from a child that has already finished is still
        // found.
        if (child.Wait(std::chrono::milliseconds(0)))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string RunAndCapture(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment)
{
    if (args.empty())
        return {};
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::vector<std::string> argvStrings = args;
    std::vector<std::string> envStrings = EnvironmentStrings(environment);
    std::vector<char*> argv = Pointers(argvStrings);
    std::vector<char*> envp = Pointers(envStrings);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        // Searches PATH for the program, unlike the execve in ChildProcess::Start.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its write end, or the read loop would never see the end of the output.
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n = 0;
    // Drained before waitpid: a child that fills the pipe would block and never exit. A failed
    // exec yields an empty text, just like a silent program.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return output;
}

PrivateXServer::PrivateXServer()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The server writes its display number to the pipe once it is ready.
        ::dup2(fds[1], 3);
        if (fds[1] != 3)
            ::close(fds[1]);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return;
    }
    // Done before reading, so the destructor stops the server even if no display number arrives.
    m_server.Adopt(pid);
    std::string number;
    char c = 0;
    // Ends at the newline, or at end of file if the server exits early. The bytes "17" and a
    // newline give the display ":17"; no bytes leave m_display unset here.
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    ::close(fds[0]);
    if (!number.empty())
        m_display = ":" + number;
}

PrivateXServer::~PrivateXServer()
{
    // SIGTERM first lets the server clean up after itself; SIGKILL follows only after ten seconds
    // without an exit.
    m_server.Signal(SIGTERM);
    if (!m_server.Wait(std::chrono::seconds(10))) {
        m_server.Signal(SIGKILL);
        m_server.Wait(std::chrono::seconds(10));
    }
}

void ExpectExitZeroAfterSigterm(ChildProcess& child, const std::string& output)
{
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(child.Signal(SIGTERM));
    const std::optional<int> status = child.Wait(std::chrono::seconds(120));
    ASSERT_TRUE(status.has_value()) << "no exit after SIGTERM";
    // A child ended by a signal fails here too, since WEXITSTATUS has meaning only when WIFEXITED
    // holds.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << output;
}

} // namespace ombrixtest
