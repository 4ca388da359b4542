#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sorvane::workspace::ui {

/// Hands files and addresses to the desktop: no shell, no command line.
class SystemOpener {
public:
    virtual ~SystemOpener() = default;
    /// Shows `fileURIs` (file:// URIs) in the file manager, selected.
    virtual void reveal(const std::vector<std::string>& fileURIs) = 0;
    /// Opens `uri` with its default handler.
    virtual void open(const std::string& uri) = 0;

    /// The desktop's file manager (over its D-Bus interface) and default
    /// handlers.
    static std::shared_ptr<SystemOpener> standard();
};

}  // namespace sorvane::workspace::ui
