#include "app/ui/RecentManagerStore.h"

#include <glibmm/convert.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace sorvane::app {

namespace {

// When this program last recorded the item, in microseconds since 1970 (the
// list keeps fractions of seconds); nothing when it never did.
std::optional<gint64> recordedByUs(GtkRecentInfo* info) {
    const char* exec = nullptr;
    guint count = 0;
    GDateTime* stamp = nullptr;
    // Asked about a program the entry does not name, GTK warns; most entries
    // of the shared list are other programs'.
    if (!gtk_recent_info_has_application(info, RecentManagerStore::kApplicationName) ||
        !gtk_recent_info_get_application_info(info, RecentManagerStore::kApplicationName, &exec, &count, &stamp))
        return std::nullopt;
    return stamp ? g_date_time_to_unix(stamp) * G_USEC_PER_SEC + g_date_time_get_microsecond(stamp) : 0;
}

}  // namespace

RecentManagerStore::RecentManagerStore(Glib::RefPtr<Gtk::RecentManager> manager,
                                       std::shared_ptr<platform::UserDefaults> defaults)
    : manager_(std::move(manager)), defaults_(std::move(defaults)) {
    // The manager writes its list when it announces a change.
    written_ = manager_->signal_changed().connect([this] { hasUnwrittenChanges_ = false; });
}

RecentManagerStore::~RecentManagerStore() {
    written_.disconnect();
    // Announcing the change makes the manager write at once, as it does when
    // it goes away; the shared manager never does before the program ends.
    if (hasUnwrittenChanges_) g_signal_emit_by_name(manager_->gobj(), "changed");
}

std::vector<std::filesystem::path> RecentManagerStore::load() {
    const double clearedAt = defaults_ ? defaults_->doubleValue(kClearedAtKey).value_or(0) : 0;
    std::vector<std::pair<gint64, std::filesystem::path>> found;
    for (const auto& item : manager_->get_items()) {
        GtkRecentInfo* info = item->gobj();
        const auto stamp = recordedByUs(info);
        if (!stamp || double(*stamp) / G_USEC_PER_SEC <= clearedAt || !gtk_recent_info_is_local(info) || !gtk_recent_info_exists(info))
            continue;
        try {
            found.emplace_back(*stamp, Glib::filename_from_uri(gtk_recent_info_get_uri(info)));
        } catch (const Glib::Error&) {
        }
    }
    // Newest first; the list's own order is not defined.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::filesystem::path> urls;
    for (auto& entry : found) urls.push_back(std::move(entry.second));
    return urls;
}

void RecentManagerStore::add(const std::filesystem::path& url) {
    std::string uri;
    try {
        uri = Glib::filename_to_uri(url.string());
    } catch (const Glib::Error&) {
        return;
    }
    Gtk::RecentManager::Data data;
    data.app_name = kApplicationName;
    data.app_exec = "sorvane %u";
    data.mime_type = "text/markdown";
    if (manager_->add_item(uri, data)) hasUnwrittenChanges_ = true;
}

void RecentManagerStore::clear() {
    for (const auto& item : manager_->get_items()) {
        GtkRecentInfo* info = item->gobj();
        if (!recordedByUs(info)) continue;
        gsize count = 0;
        char** applications = gtk_recent_info_get_applications(info, &count);
        g_strfreev(applications);
        if (count != 1) continue;
        try {
            if (manager_->remove_item(gtk_recent_info_get_uri(info))) hasUnwrittenChanges_ = true;
        } catch (const Glib::Error&) {
        }
    }
    // Entries other programs share stay, recorded by us before this moment.
    if (defaults_) defaults_->setDouble(kClearedAtKey, double(g_get_real_time()) / G_USEC_PER_SEC);
}

}  // namespace sorvane::app
