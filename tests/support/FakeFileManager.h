#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace sorvane::test {

/// Plays the desktop's file manager on the test's session bus: owns
/// org.freedesktop.FileManager1 and records every ShowItems call's URIs.
/// The constructor returns once the name is owned (see owned()). Main
/// thread; the default main context must be pumped for calls to arrive.
class FakeFileManager {
public:
    FakeFileManager();
    ~FakeFileManager();
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    bool owned() const { return owned_; }
    /// One entry per ShowItems call: the URIs it asked to show.
    const std::vector<std::vector<std::string>>& calls() const { return calls_; }
    /// Calls the file manager over the bus, on this process's session bus
    /// connection, and pumps the default main context until the answer
    /// comes: every call this process sent before has then been recorded.
    /// False when no answer came within ten seconds.
    bool roundTrip();

private:
    static void acquired(GDBusConnection*, const char*, gpointer self);
    static void methodCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint object_ = 0;
    guint owner_ = 0;
    bool owned_ = false;
    std::vector<std::vector<std::string>> calls_;
};

}  // namespace sorvane::test
