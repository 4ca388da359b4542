#pragma once

#include "app/launch/RecentDocuments.h"
#include "platform/defaults/UserDefaults.h"

#include <gtkmm/recentmanager.h>

#include <memory>
#include <string>

namespace sorvane::app {

/// The recent documents in the desktop's recently-used list
/// ($XDG_DATA_HOME/recently-used.xbel), under this program's name, so they
/// survive restarts and other programs see them too. Clearing forgets the
/// entries only this program recorded and hides the shared ones until this
/// program opens them again (the time of the clear, in seconds since 1970, is
/// kept in `defaults`), so
/// other programs keep their lists. Main thread.
class RecentManagerStore final : public RecentDocumentsStore {
public:
    static constexpr const char* kApplicationName = "Sorvane";
    static constexpr const char* kClearedAtKey = "Sorvane.recentDocumentsClearedAt";

    RecentManagerStore(Glib::RefPtr<Gtk::RecentManager> manager, std::shared_ptr<platform::UserDefaults> defaults);
    /// Writes what is not written yet: the manager writes a change only a
    /// moment later, and the program may end before that.
    ~RecentManagerStore() override;
    RecentManagerStore(const RecentManagerStore&) = delete;
    RecentManagerStore& operator=(const RecentManagerStore&) = delete;

    std::vector<std::filesystem::path> load() override;
    void add(const std::filesystem::path& url) override;
    void clear() override;

private:
    Glib::RefPtr<Gtk::RecentManager> manager_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    sigc::connection written_;
    bool hasUnwrittenChanges_ = false;
};

}  // namespace sorvane::app
