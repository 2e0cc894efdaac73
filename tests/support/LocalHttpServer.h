// Test fixture: a small HTTP server on 127.0.0.1 (tests/support/local_http_server.py)
// serving a folder, with per-path status codes and truncated bodies on request.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ombrixtest {

class LocalHttpServer {
public:
    // Starts the server over `root` (created when missing) and waits until it
    // listens. Started() is false when python3 or the port never came up.
    explicit LocalHttpServer(const std::filesystem::path& root);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool Started() const { return m_port > 0; }
    // "http://127.0.0.1:<port>", without a trailing slash.
    std::string BaseUrl() const;
    const std::filesystem::path& Root() const { return m_root; }

    // Writes `contents` to the file at `relative` below the root.
    void Put(const std::string& relative, const std::string& contents) const;
    // Answers the URL path (such as "/maps/a.vd7") with `code` and no body.
    void SetStatus(const std::string& urlPath, int code);
    // Answers the URL path with a 302 redirect to `location`.
    void SetRedirect(const std::string& urlPath, const std::string& location);
    // Sends only the first half of the file at the URL path, then hangs up.
    void SetTruncated(const std::string& urlPath);
    // URL paths of every request so far, in arrival order.
    std::vector<std::string> Requests() const;

private:
    void WriteRules() const;

    std::filesystem::path m_root;
    std::filesystem::path m_stateDir;
    std::map<std::string, int> m_status;
    std::map<std::string, std::string> m_redirects;
    std::set<std::string> m_truncated;
    pid_t m_pid { -1 };
    int m_port { 0 };
};

} // namespace ombrixtest
