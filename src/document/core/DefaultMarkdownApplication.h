#pragma once

#include "platform/defaults/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::document {

/// Standard defaults key: true once the application took the step of making
/// itself the default Markdown application, whatever came of it.
inline constexpr std::string_view kDidOfferAsDefaultHandlerKey = "Sorvane.didOfferAsDefaultHandler";
/// The application's desktop-file id, under which the system knows it.
inline constexpr std::string_view kOwnDesktopID = "app.sorvane.Sorvane.desktop";

/// The system's record of which application opens which content type.
class MarkdownHandlerRegistry {
public:
    virtual ~MarkdownHandlerRegistry() = default;
    /// The content type of Markdown documents; nothing when the system has
    /// none.
    virtual std::optional<std::string> markdownContentType() = 0;
    /// The desktop-file id of the application that opens `type` now.
    virtual std::optional<std::string> defaultHandlerID(const std::string& type) = 0;
    /// Asks for `desktopID` to open `type` from now on. Returns at once; the
    /// request runs elsewhere and its outcome is dropped.
    virtual void requestDefaultHandler(const std::string& type, const std::string& desktopID) = 0;
};

/// Once per user: unless the key says the step was taken, and when the
/// content type exists, records the step under the key and, when another
/// application (or none) opens Markdown, asks the registry to make
/// `ownID` the default. Returns whether it asked. Main thread.
bool offerAsDefaultMarkdownApplicationIfNeeded(platform::UserDefaults& defaults, MarkdownHandlerRegistry& registry,
                                               std::string_view ownID = kOwnDesktopID);

/// The registry over GIO: the type of "text/markdown" (else the type guessed
/// for a name ending ".md"), the default application of GAppInfo, and the
/// change made on the shared worker pool. Process-wide.
MarkdownHandlerRegistry& gioMarkdownHandlerRegistry();

}  // namespace sorvane::document
