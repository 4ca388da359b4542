#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sorvane::app {

/// How an Open dialog is set up.
struct OpenPanelConfiguration {
    bool allowsMultipleSelection = false;
    bool canChooseDirectories = true;
    bool canChooseFiles = true;
    std::string message;
    /// Filename extensions without the dot, matched without regard to case.
    std::vector<std::string> allowedExtensions;

    bool operator==(const OpenPanelConfiguration&) const = default;
};

enum class OpenPanelResponse { cancel = 0, ok = 1 };

/// An Open dialog, seen by the document controller. Main thread.
class OpenPanel {
public:
    virtual ~OpenPanel() = default;
    virtual void configure(const OpenPanelConfiguration& configuration) = 0;
    /// Shows the dialog and returns at once; `completion` runs once on the
    /// main thread with the response and the chosen items (empty on cancel).
    virtual void begin(std::function<void(OpenPanelResponse, std::vector<std::filesystem::path>)> completion) = 0;
};

}  // namespace sorvane::app
