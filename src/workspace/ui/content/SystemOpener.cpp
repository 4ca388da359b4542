/*
 * Implements the opener with GLib's URI functions and the file manager helper; standard() returns
 * a fresh instance, which holds no state.
 */
#include "workspace/ui/content/SystemOpener.h"

#include "platform/reveal/RevealInFileManager.h"

#include <gio/gio.h>

namespace sorvane::workspace::ui {

namespace {

class DesktopOpener final : public SystemOpener {
public:
    void reveal(const std::vector<std::string>& fileURIs) override
    {
        for (const auto& uri : fileURIs) {
            // The path is a new allocation, freed below; a URI that is not a file URI gives null
            // and is skipped.
            gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
            if (!path) continue;
            platform::revealInFileManager(path);
            g_free(path);
        }
    }
    void open(const std::string& uri) override
    {
        // The desktop's default handler; no shell, no command line.
        g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
};

}  // namespace

std::shared_ptr<SystemOpener> SystemOpener::standard()
{
    return std::make_shared<DesktopOpener>();
}

}  // namespace sorvane::workspace::ui
