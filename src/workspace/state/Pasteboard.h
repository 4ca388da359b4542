#pragma once

#include <string_view>

namespace sorvane::workspace {

/// The desktop's clipboard as the workspace state writes to it. The window
/// supplies the display's clipboard; tests a recording fake. Main thread.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    /// Replaces whatever the clipboard held with `text` as plain text.
    virtual void setPlainText(std::string_view text) = 0;
};

}  // namespace sorvane::workspace
