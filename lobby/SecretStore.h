// The seam to the desktop's secret store, where the lobby keeps the account
// password and the last script password filed under server host and user name.
// The default store talks to the freedesktop Secret Service through libsecret
// and keeps the values in memory for the run when no service is reachable.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace varnellobby {

// Which of the two lobby secrets an entry holds.
enum class SecretKind { AccountPassword, ScriptPassword };

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Empty when the store holds no value (or cannot be reached).
    virtual std::optional<std::string> Lookup(SecretKind kind, const std::string& host, const std::string& user) = 0;
    // An empty secret removes the entry. False when the store refused it.
    virtual bool Store(SecretKind kind, const std::string& host, const std::string& user, const std::string& secret) = 0;
};

// Keeps the secrets in this process only.
class MemorySecretStore : public SecretStore {
public:
    std::optional<std::string> Lookup(SecretKind kind, const std::string& host, const std::string& user) override;
    bool Store(SecretKind kind, const std::string& host, const std::string& user, const std::string& secret) override;

private:
    std::mutex m_mutex;
    std::map<std::tuple<int, std::string, std::string>, std::string> m_values;
};

// The Secret Service through libsecret. Before the first call it checks, with
// a short time-out, that a session bus exists and that the service answers;
// when it does not, every call goes to an in-memory store for the rest of the run.
class DesktopSecretStore : public SecretStore {
public:
    explicit DesktopSecretStore(std::chrono::milliseconds probeTimeout = std::chrono::milliseconds(1500));

    std::optional<std::string> Lookup(SecretKind kind, const std::string& host, const std::string& user) override;
    bool Store(SecretKind kind, const std::string& host, const std::string& user, const std::string& secret) override;

    // Runs the reachability check once and reports its outcome.
    bool ServiceReachable();

private:
    std::chrono::milliseconds m_probeTimeout;
    std::once_flag m_probeOnce;
    bool m_reachable { false };
    MemorySecretStore m_memory;
};

// The store Settings uses when none is passed; a DesktopSecretStore made on
// first use. Tests and callers may replace it.
std::shared_ptr<SecretStore> DefaultSecretStore();
void SetDefaultSecretStore(std::shared_ptr<SecretStore> store);

} // namespace varnellobby
