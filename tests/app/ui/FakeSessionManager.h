#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::app::test {

/// A desktop session manager for tests: owns org.gnome.SessionManager on the
/// session bus and answers what GTK asks of it (RegisterClient, Inhibit,
/// Uninhibit, the client's EndSessionResponse), recording each call; the test
/// sends the client's signals. Serves on a thread of its own, since GTK
/// waits for its answers on the main thread. Records may be read from any
/// thread.
class FakeSessionManager {
public:
    struct Inhibitor {
        std::string applicationID;
        unsigned flags = 0;
        std::string reason;
        unsigned cookie = 0;
    };

    /// Owns the name before returning; `isServing()` says whether it could.
    FakeSessionManager();
    ~FakeSessionManager();
    FakeSessionManager(const FakeSessionManager&) = delete;
    FakeSessionManager& operator=(const FakeSessionManager&) = delete;

    bool isServing() const;
    /// The applications registered as clients, by id.
    std::vector<std::string> registeredClients() const;
    std::vector<Inhibitor> inhibitors() const;
    std::vector<unsigned> uninhibitedCookies() const;
    /// The `is_ok` of each EndSessionResponse of the client `applicationID`.
    std::vector<bool> endSessionResponses(const std::string& applicationID) const;
    /// Sends "QueryEndSession", "EndSession" or "Stop" to the client
    /// `applicationID` registered as.
    void sendToClient(const std::string& applicationID, const char* signal);

private:
    void serve();
    static const GDBusInterfaceVTable kVTable;
    static void onMethodCall(GDBusConnection*, const char* sender, const char* path, const char* interface,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);

    mutable std::mutex mutex_;
    std::condition_variable started_;
    bool hasStarted_ = false;
    bool isServing_ = false;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    struct Client {
        std::string applicationID;
        std::string path;
        std::vector<bool> responses;
    };
    Client* clientAt(const std::string& path);
    const Client* clientOf(const std::string& applicationID) const;

    GDBusNodeInfo* node_ = nullptr;
    std::vector<Client> clients_;
    std::vector<Inhibitor> inhibitors_;
    std::vector<unsigned> uninhibited_;
    unsigned nextCookie_ = 1;
    std::thread thread_;
};

}  // namespace sorvane::app::test
