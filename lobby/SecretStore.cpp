// Secret stores: the in-memory one and the desktop's Secret Service through
// libsecret, guarded by a quick reachability check so a missing or hung
// service never holds up start-up for long.
#include "lobby/SecretStore.h"

#include "core/Core.h"

#include <libsecret/secret.h>

#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <thread>

namespace varnellobby {

namespace {

// Time limit for each libsecret call once the service has answered the check.
constexpr std::chrono::milliseconds kCallTimeout { 5000 };

const char* KindName(SecretKind kind)
{
    return kind == SecretKind::AccountPassword ? "account-password" : "script-password";
}

const SecretSchema* LobbySecretSchema()
{
    static const SecretSchema schema = {
        "org.ombrix.LobbySecret",
        SECRET_SCHEMA_NONE,
        {
            { "server", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "kind", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
    };
    return &schema;
}

// Cancels a GCancellable when the time runs out before the object is destroyed.
class CancelAfter {
public:
    explicit CancelAfter(std::chrono::milliseconds timeout)
        : m_cancellable(g_cancellable_new())
    {
        m_thread = std::thread([this, timeout] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, timeout, [this] { return m_finished; }))
                g_cancellable_cancel(m_cancellable);
        });
    }
    ~CancelAfter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
        g_object_unref(m_cancellable);
    }
    CancelAfter(const CancelAfter&) = delete;
    CancelAfter& operator=(const CancelAfter&) = delete;

    GCancellable* Get() const { return m_cancellable; }

private:
    GCancellable* m_cancellable { nullptr };
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished { false };
    std::thread m_thread;
};

std::string TakeErrorText(GError*& error)
{
    std::string text = error ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    error = nullptr;
    return text;
}

// The session bus address as GIO would find it, without GIO's fallback of
// launching a bus: the environment variable, else the per-user bus socket.
std::string SessionBusAddress()
{
    const char* fromEnvironment = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (!runtimeDir || !*runtimeDir)
        return {};
    std::string socketPath = std::string(runtimeDir) + "/bus";
    struct stat info {};
    if (stat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return {};
    return "unix:path=" + socketPath;
}

bool ProbeSecretService(std::chrono::milliseconds timeout, std::string& why)
{
    const std::string address = SessionBusAddress();
    if (address.empty()) {
        why = "no session bus";
        return false;
    }
    CancelAfter guard(timeout);
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address.c_str(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, guard.Get(), &error);
    if (!connection) {
        why = "session bus: " + TakeErrorText(error);
        return false;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(timeout.count()), guard.Get(), &error);
    bool reachable = reply != nullptr;
    if (reply)
        g_variant_unref(reply);
    else
        why = "secret service: " + TakeErrorText(error);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    if (!reachable)
        return false;

    // libsecret talks over the shared session connection; the lobby must not
    // end the process when the desktop's bus goes away.
    GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, guard.Get(), &error);
    if (!shared) {
        why = "session bus: " + TakeErrorText(error);
        return false;
    }
    g_dbus_connection_set_exit_on_close(shared, FALSE);
    g_object_unref(shared);
    return true;
}

std::mutex g_defaultMutex;
std::shared_ptr<SecretStore> g_defaultStore;

} // namespace

std::optional<std::string> MemorySecretStore::Lookup(SecretKind kind, const std::string& host, const std::string& user)
{
    std::lock_guard lock(m_mutex);
    auto found = m_values.find({ static_cast<int>(kind), host, user });
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

bool MemorySecretStore::Store(SecretKind kind, const std::string& host, const std::string& user, const std::string& secret)
{
    std::lock_guard lock(m_mutex);
    if (secret.empty())
        m_values.erase({ static_cast<int>(kind), host, user });
    else
        m_values[{ static_cast<int>(kind), host, user }] = secret;
    return true;
}

DesktopSecretStore::DesktopSecretStore(std::chrono::milliseconds probeTimeout)
    : m_probeTimeout(probeTimeout)
{
}

bool DesktopSecretStore::ServiceReachable()
{
    std::call_once(m_probeOnce, [this] {
        std::string why;
        m_reachable = ProbeSecretService(m_probeTimeout, why);
        if (!m_reachable)
            Core::Printf("(II) lobby secrets: no secret service reachable (%s); passwords are kept for this run only\n", why.c_str());
    });
    return m_reachable;
}

std::optional<std::string> DesktopSecretStore::Lookup(SecretKind kind, const std::string& host, const std::string& user)
{
    if (!ServiceReachable())
        return m_memory.Lookup(kind, host, user);
    CancelAfter guard(kCallTimeout);
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(LobbySecretSchema(), guard.Get(), &error, "server", host.c_str(), "user",
        user.c_str(), "kind", KindName(kind), nullptr);
    if (error) {
        Core::Printf("(WW) lobby secrets: lookup failed: %s\n", TakeErrorText(error).c_str());
        return m_memory.Lookup(kind, host, user);
    }
    if (!value)
        return std::nullopt;
    std::string result = value;
    secret_password_free(value);
    return result;
}

bool DesktopSecretStore::Store(SecretKind kind, const std::string& host, const std::string& user, const std::string& secret)
{
    m_memory.Store(kind, host, user, secret);
    if (!ServiceReachable())
        return true;
    CancelAfter guard(kCallTimeout);
    GError* error = nullptr;
    bool ok;
    if (secret.empty()) {
        secret_password_clear_sync(LobbySecretSchema(), guard.Get(), &error, "server", host.c_str(), "user", user.c_str(),
            "kind", KindName(kind), nullptr);
        ok = error == nullptr;
    } else {
        const std::string label = std::string("Ombrix lobby ") + (kind == SecretKind::AccountPassword ? "password" : "script password")
            + " for " + user + "@" + host;
        ok = secret_password_store_sync(LobbySecretSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
            guard.Get(), &error, "server", host.c_str(), "user", user.c_str(), "kind", KindName(kind), nullptr);
    }
    if (!ok) {
        Core::Printf("(WW) lobby secrets: storing failed: %s\n", TakeErrorText(error).c_str());
        return false;
    }
    return true;
}

std::shared_ptr<SecretStore> DefaultSecretStore()
{
    std::lock_guard lock(g_defaultMutex);
    if (!g_defaultStore)
        g_defaultStore = std::make_shared<DesktopSecretStore>();
    return g_defaultStore;
}

void SetDefaultSecretStore(std::shared_ptr<SecretStore> store)
{
    std::lock_guard lock(g_defaultMutex);
    g_defaultStore = std::move(store);
}

} // namespace varnellobby
