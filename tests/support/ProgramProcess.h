// Runs the built program (or a helper tool) as a child process with an
// environment built from scratch, for the end-to-end tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ombrixtest {

// The variables a child needs under the test X server: DISPLAY and PATH from
// this process, plus the Mesa, audio and sanitizer settings of the test run.
std::map<std::string, std::string> BaseChildEnvironment();

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // fork + execve; standard output and error go to the given file.
    bool Start(const std::string& program, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& environment, const std::string& workingDir,
        const std::string& outputFile);
    bool Signal(int signal);
    // The raw wait status (kept once the child was reaped), or nothing when
    // the child is still running after the timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    pid_t Pid() const { return m_pid; }
    // Takes over a child started elsewhere (signalled and reaped from here on).
    void Adopt(pid_t pid) { m_pid = pid; }

private:
    pid_t m_pid { -1 };
    std::optional<int> m_status;
};

// The text of a program run's log file ("tavrin-<time>.log") in the logs
// folder of the given data folder; empty when there is none yet.
std::string ProgramLogText(const std::filesystem::path& dataFolder);

// BaseChildEnvironment with HOME at root/home, the configuration and data
// folders inside it and TMPDIR at root/tmp; both folders are created.
std::map<std::string, std::string> ProgramRunEnvironment(const std::filesystem::path& root);

// Waits until the program log in that data folder holds the text; false when
// the time is up or the child ended first.
bool WaitForProgramLog(ChildProcess& child, const std::filesystem::path& dataFolder, const std::string& text,
    std::chrono::milliseconds timeout);

// An X server of the test's own (the virtual frame buffer server on a free
// display number, 1920x1080x24, no TCP). Tests that click, type or read
// window pixels run the program on it: the suites run in parallel, and on a
// shared display another test's window or pointer moves would take the
// clicks, keys and pixels. Stopped when the object goes.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Display() const { return m_display; }

private:
    ChildProcess m_server;
    std::string m_display;
};

// Ends the program with SIGTERM, as a desktop session does, and expects it to
// exit with status 0 within two minutes; `output` is shown when it does not.
void ExpectExitZeroAfterSigterm(ChildProcess& child, const std::string& output);

// Runs a tool to the end and returns its standard output (empty on failure).
std::string RunAndCapture(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);

} // namespace ombrixtest
