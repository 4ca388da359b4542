#pragma once

#include "document/opentargets/core/HandoffPlanner.h"
#include "platform/concurrency/Clock.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace sorvane::document {

/// The desktop as a hand-off sees it. Main thread.
class HandoffSystem {
public:
    virtual ~HandoffSystem() = default;
    /// Starts the application of a desktop file and brings it to the front;
    /// `launched` answers on the main thread.
    virtual void launchApplication(const std::filesystem::path& application, std::function<void(bool launched)> launched) = 0;
    /// Opens `url` with its scheme's handler; failures are not reported.
    virtual void openURL(const std::string& url) = 0;
    /// Opens `file` with the application of a desktop file; `opened` answers
    /// on the main thread.
    virtual void openFile(const std::filesystem::path& file, const std::filesystem::path& application,
                          std::function<void(bool opened)> opened) = 0;
    /// Replaces the clipboard's contents with `text`.
    virtual void copyText(const std::string& text) = 0;
    /// The error bell.
    virtual void bell() = 0;
};

/// Carries out hand-off plans and editor openings. A launch that fails rings
/// the bell and sends nothing; the delayed sending is not cancelled, except
/// that a document is only opened while its window (`window`) still exists.
/// Main thread.
class HandoffRunner {
public:
    struct Dependencies {
        /// Required; must outlive every delayed step.
        std::shared_ptr<HandoffSystem> system;
        /// The delay's time; required, must outlive the runner's timers.
        concurrency::Clock* clock = nullptr;
        /// Moves a timer's step onto the main thread; required.
        std::function<void(std::function<void()>)> postToMain;
    };

    explicit HandoffRunner(Dependencies dependencies);

    void run(const HandoffPlan& plan, std::weak_ptr<void> window);
    /// Opens `file` in an editor; failures are not reported.
    void openDocumentInEditor(const std::filesystem::path& file, const std::filesystem::path& editor);

private:
    Dependencies dependencies_;
};

}  // namespace sorvane::document
