#pragma once

namespace sorvane::app {

/// One-shot requests for the next document window that is set up: it joins
/// the current window's tab group, or opens in a window of its own. Window
/// set-up reads and resets them; whoever sets one clears it again when the
/// request ends without a window, so that it never reaches a later one.
struct DocumentOpenFlags {
    bool nextDocumentOpensInNewTab = false;
    bool nextDocumentOpensInNewWindow = false;

    bool operator==(const DocumentOpenFlags&) const = default;
};

/// The process's flags. Main thread.
DocumentOpenFlags& documentOpenFlags();

}  // namespace sorvane::app
