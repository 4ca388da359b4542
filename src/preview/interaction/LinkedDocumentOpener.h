#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace sorvane::preview::interaction {

/// How a document window opens a Markdown file that a link in its preview
/// names. The document window installs one on itself; a preview in any other
/// window has none. Main thread.
class LinkedDocumentOpener {
public:
    virtual ~LinkedDocumentOpener() = default;

    /// Opens the file of `fileURL` (a "file://" URL that may carry a
    /// fragment) as a document and scrolls its window to the decoded
    /// fragment; shows its own error. `completion` runs when the attempt
    /// ended, whatever the outcome.
    virtual void openLinkedMarkdownDocument(const std::string& fileURL, std::function<void()> completion) = 0;

    /// While set, the next document window opens as a separate window, not a
    /// tab (and clears the switch).
    virtual void setOpensNextWindowSeparately(bool separately) = 0;

    /// Makes `opener` the one of `window` (replacing any earlier one; null
    /// removes it). The window keeps it until it is destroyed.
    static void install(GtkWindow* window, std::shared_ptr<LinkedDocumentOpener> opener);
    /// The opener of `window`, or null.
    static std::shared_ptr<LinkedDocumentOpener> forWindow(GtkWindow* window);
};

}  // namespace sorvane::preview::interaction
