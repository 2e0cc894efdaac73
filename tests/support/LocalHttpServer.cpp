// Starts and stops the Python test HTTP server and edits its rules file.
#include "support/LocalHttpServer.h"

#include "support/TempHome.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <thread>

#include <sys/wait.h>

// Runs a Python HTTP server as a child process and steers it through files. The constructor writes
// the rules, spawns the script and polls a port file until a port number appears there. The
// setters change maps kept in memory and rewrite the whole rules file, while Requests reads back
// the log file named on the script's command line. The destructor ends the child before it deletes
// the folder holding the port file and log.
extern char** environ;

namespace ombrixtest {

LocalHttpServer::LocalHttpServer(const std::filesystem::path& root)
    : m_root(root)
    , m_stateDir(MakeTempDir("ombrix-http"))
{
    std::filesystem::create_directories(m_root);
    // Written before the spawn, so the rules file exists when the script starts.
    WriteRules();
    std::string script = std::string(OMBRIX_TESTS_DIR) + "/support/local_http_server.py";
    std::string portFile = (m_stateDir / "port").string();
    std::string logFile = (m_stateDir / "requests.log").string();
    std::string rootText = m_root.string();
    std::vector<std::string> args { "python3", script, "--root", rootText, "--port-file", portFile, "--log", logFile };
    // These pointers refer into the strings of args, so args must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
        // Keeps the destructor from signalling a process that was never started.
        m_pid = -1;
        return;
    }
    // When the time runs out m_port stays 0 but m_pid stays set, so the destructor still stops and
    // reaps the child.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(portFile);
        int port = 0;
        if (in >> port && port > 0) {
            m_port = port;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

LocalHttpServer::~LocalHttpServer()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(m_stateDir, ec);
}

std::string LocalHttpServer::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void LocalHttpServer::Put(const std::string& relative, const std::string& contents) const
{
    // Needs a path without a leading slash: an absolute right-hand side would replace m_root.
    std::filesystem::path file = m_root / relative;
    std::filesystem::create_directories(file.parent_path());
    WriteFile(file, contents);
}

void LocalHttpServer::SetStatus(const std::string& urlPath, int code)
{
    m_status[urlPath] = code;
    WriteRules();
}

void LocalHttpServer::SetRedirect(const std::string& urlPath, const std::string& location)
{
    m_redirects[urlPath] = location;
    WriteRules();
}

void LocalHttpServer::SetTruncated(const std::string& urlPath)
{
    m_truncated.insert(urlPath);
    WriteRules();
}

std::vector<std::string> LocalHttpServer::Requests() const
{
    std::vector<std::string> lines;
    std::ifstream in(m_stateDir / "requests.log");
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

void LocalHttpServer::WriteRules() const
{
    nlohmann::json rules = nlohmann::json::object();
    rules["status"] = nlohmann::json::object();
    for (const auto& [path, code] : m_status)
        rules["status"][path] = code;
    rules["redirect"] = nlohmann::json::object();
    for (const auto& [path, location] : m_redirects)
        rules["redirect"][path] = location;
    rules["truncate"] = nlohmann::json::array();
    for (const auto& path : m_truncated)
        rules["truncate"].push_back(path);
    // A rename within one folder replaces the old rules in one step, so a reader finds either the
    // old or the new complete file.
    std::filesystem::path temporary = m_root / ".rules.json.tmp";
    WriteFile(temporary, rules.dump());
    std::filesystem::rename(temporary, m_root / ".rules.json");
}

} // namespace ombrixtest
