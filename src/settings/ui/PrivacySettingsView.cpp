/*
 * Builds a form with two switches tied to the settings model in both directions. A flip by the
 * user reaches the model through the switch's handler, and a change in the model comes back
 * through refresh(), which copies both values into the switches. The refreshing_ flag keeps the
 * two paths apart. Construction ends with one refresh(), and later ones follow model changes and
 * the pane being mapped.
 */
#include "settings/ui/PrivacySettingsView.h"

#include "platform/l10n/Localization.h"
#include "settings/core/SettingsModel.h"

namespace sorvane::settings::ui {

PrivacySettingsView::PrivacySettingsView(const SettingsPaneEnvironment& environment) : env_(environment)
{
    // What this build's crash reporter and usage ping really do: reports are
    // written on this computer only while a destination is set, and the ping
    // goes out only to a configured destination.
    auto& crash = addSection(
        {}, SV_L10N("With a crash report destination set, a crash writes one report on this computer: the kind of "
                    "crash, its time, the app version and a stack trace, which may include technical file paths. "
                    "Sorvane does not attach document contents or personal information. Reports stay on this "
                    "computer; without a destination, nothing is recorded.",
                    "Privacy settings footer"));
    crash.addRow(makeLabelledRow(SV_L10N("Send anonymous crash reports", "Privacy settings switch"), {}, crash_));
    auto& usage = addSection(
        {}, SV_L10N("When enabled and an analytics destination is set, Sorvane sends at most one event per day when "
                    "the app becomes active, linked to a random installation identifier. It also sends the app "
                    "version, the Linux kernel's major version, processor architecture, and locale country or "
                    "region. This is used only to count daily and monthly active installations and understand basic "
                    "platform compatibility. It does not send document contents, file names or paths, actions, "
                    "screens, precise location, personal information, or advertising identifiers. Without a "
                    "destination, nothing is sent.",
                    "Privacy settings footer"));
    usage.addRow(makeLabelledRow(SV_L10N("Share anonymous usage analytics", "Privacy settings switch"), {}, usage_));

    // property_active changes on a click and on set_active() alike, so the handler tests
    // refreshing_ to tell them apart. Without the test a refresh would store back the value it had
    // just read.
    crash_.property_active().signal_changed().connect([this] {
        if (!refreshing_) env_.model.setSendsCrashReports(crash_.get_active());
    });
    usage_.property_active().signal_changed().connect([this] {
        if (!refreshing_) env_.model.setSharesAnonymousUsageAnalytics(usage_.get_active());
    });
    modelConnection_ = env_.model.changed().connect([this](SettingsProperty) { refresh(); });
    // Mapping happens when the pane comes on screen. The order matters: the model re-reads its
    // stored values first, then the switches copy them.
    signal_map().connect([this] {
        env_.model.reloadFromDefaults();
        refresh();
    });
    refresh();
}

// The connected lambda holds this and the model outlives the pane, so a connection left open would
// call refresh() on a destroyed object.
PrivacySettingsView::~PrivacySettingsView() { modelConnection_.disconnect(); }

void PrivacySettingsView::refresh()
{
    refreshing_ = true;
    crash_.set_active(env_.model.sendsCrashReports());
    usage_.set_active(env_.model.sharesAnonymousUsageAnalytics());
    refreshing_ = false;
}

}  // namespace sorvane::settings::ui
