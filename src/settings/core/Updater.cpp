/*
 * Keeps the update switches and the date of the last check in the defaults store, with no copy
 * held here. Getters read the store and setters write to it; the store's change signal, filtered
 * by key, comes back through defaultsChanged, which emits changed_ at once or by way of the main
 * loop. A check contacts nothing: it notes the time and hands back the configured page.
 */
#include "settings/core/Updater.h"

#include "platform/l10n/Localization.h"

namespace sorvane::settings {

std::string message(UpdateCheckError error)
{
    switch (error) {
    case UpdateCheckError::noSource:
        return platform::localized("No update source is set, so Sorvane cannot check for updates.", "Update check");
    }
    return {};
}

Updater::Updater(std::shared_ptr<platform::UserDefaults> defaults, std::function<Clock::time_point()> now,
                 concurrency::MainLoop* main)
    : defaults_(std::move(defaults)), now_(std::move(now)), main_(main)
{
    defaultsConnection_ = defaults_->changed().connect([this](const std::string& key) {
        // A change to sourceKey alone is not passed on; an empty key counts as a change to any of
        // the three.
        if (key.empty() || key == automaticChecksKey || key == automaticDownloadsKey || key == lastCheckKey)
            defaultsChanged();
    });
}

void Updater::defaultsChanged()
{
    if (!main_ || std::this_thread::get_id() == ownThread_) {
        changed_.emit();
        return;
    }
    // Holding the weak pointer keeps only the small cell alive, never the updater, so the job must
    // run on the thread that destroys the updater.
    main_->post(concurrency::MainJob([weak = std::weak_ptr<Updater*>(self_)] {
        if (const auto self = weak.lock()) (*self)->changed_.emit();
    }));
}

// The handler captures this, so it has to be cut off before the members go.
Updater::~Updater() { defaultsConnection_.disconnect(); }

bool Updater::automaticallyChecksForUpdates() const { return defaults_->boolValue(automaticChecksKey).value_or(true); }

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    // An unset key reads as true, so setting true on fresh defaults still writes: the choice
    // becomes explicit. Only a repeat of a stored value is skipped.
    if (on == automaticallyChecksForUpdates() && defaults_->object(automaticChecksKey)) return;
    defaults_->setBool(automaticChecksKey, on);
}

bool Updater::automaticallyDownloadsUpdates() const { return defaults_->boolValue(automaticDownloadsKey).value_or(false); }

void Updater::setAutomaticallyDownloadsUpdates(bool on)
{
    if (on == automaticallyDownloadsUpdates() && defaults_->object(automaticDownloadsKey)) return;
    defaults_->setBool(automaticDownloadsKey, on);
}

std::optional<Updater::Clock::time_point> Updater::lastUpdateCheckDate() const
{
    const std::optional<double> seconds = defaults_->doubleValue(lastCheckKey);
    if (!seconds) return std::nullopt;
    // A stored number the clock cannot hold is no date: converting it would
    // wrap to some date in the distant past.
    const std::chrono::duration<double> stored(*seconds);
    using Limit = std::chrono::duration<double>;
    // The test is written as a negation so that NaN, which fails every comparison, is refused too.
    // With a clock of 64-bit nanoseconds the limits lie near 9.22e9 seconds either way, so a
    // stored 1e10 gives no date.
    if (!(stored > std::chrono::duration_cast<Limit>(Clock::duration::min()) &&
          stored < std::chrono::duration_cast<Limit>(Clock::duration::max())))
        return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(stored));
}

std::variant<UpdateCheck, UpdateCheckError> Updater::checkForUpdates()
{
    const std::optional<std::string> source = defaults_->stringValue(sourceKey);
    // Comes before the write, so a check without a source leaves the last date as it was.
    if (!source || source->empty()) return UpdateCheckError::noSource;
    defaults_->setDouble(lastCheckKey, std::chrono::duration<double>(now_().time_since_epoch()).count());
    return UpdateCheck{*source};
}

}  // namespace sorvane::settings
