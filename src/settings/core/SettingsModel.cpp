/*
 * Holds the values of the settings screens and passes changes on to the stores, the host, the
 * updater, the privacy switches and the open-target catalog. A setter first updates its field and
 * notifies observers through assign, then runs a change step if the value is new. Loading uses the
 * same setters with restoringExternalValues_ set, so observers hear of loaded values but no change
 * step acts on them. restoringOpenTarget_ does the same for the picker's selection. One
 * process-wide model is created on demand by shared().
 */
#include "settings/core/SettingsModel.h"

#include "preview/core/AppLanguageSetting.h"
#include "preview/core/PreferenceAccessors.h"
#include "render/settings/SharedDefaults.h"

namespace sorvane::settings {

namespace {

// Read from the shared suite, while the other keys here are read from the standard store.
constexpr std::string_view kStrictLineBreaksKey = "Sorvane.strictLineBreaks";
constexpr std::string_view kAlwaysOnTopKey = "Sorvane.alwaysOnTop";
constexpr std::string_view kOpensDocumentsInTabsKey = "Sorvane.opensDocumentsInTabs";
constexpr std::string_view kOpensMarkdownLinksInNewWindowsKey = "Sorvane.opensMarkdownLinksInNewWindows";
constexpr std::string_view kDefaultOpenActionKindKey = "Sorvane.defaultOpenActionKind";

// Sets a flag for one scope and puts back what it was.
class FlagScope {
public:
    // The former value is put back rather than false, so a scope opened inside another leaves the
    // flag set. refreshUpdaterValues relies on this when reloadFromDefaults calls it.
    FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = saved_; }
    // A copy would restore the flag a second time, so copying is ruled out.
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

bool isAllowedAutoSaveInterval(std::int64_t minutes)
{
    // Wider than the picker's list: 7 is accepted although no option offers it.
    return minutes == 0 || minutes == -2 || minutes == -30 || (minutes >= 1 && minutes <= 60);
}

std::int64_t normalizedAutoSaveInterval(std::int64_t minutes)
{
    // Examples: 90 becomes 60, and -5 becomes 1.
    if (isAllowedAutoSaveInterval(minutes)) return minutes;
    return minutes > 60 ? 60 : 1;
}

}  // namespace

SettingsModel::SettingsModel(SettingsEnvironment environment) : env_(std::move(environment))
{
    // From here on env_.standard is never null, and the other methods dereference it without a
    // check.
    if (!env_.standard) env_.standard = platform::makeInMemoryDefaults();
    // Without a host the updater is dropped, so the model neither reads nor sets the update
    // choices.
    if (!env_.host) env_.updater = nullptr;
    {
        // Creation takes the stored values as they are: no change step acts.
        FlagScope restoring(restoringExternalValues_, true);
        readAll();
    }
    if (env_.updater) {
        refreshUpdaterValues();
        // The callback holds a bare this, which is why the destructor has to disconnect it.
        updaterConnection_ = env_.updater->changed().connect([this] { refreshUpdaterValues(); });
    }
}

SettingsModel::~SettingsModel() { updaterConnection_.disconnect(); }

namespace {

struct SharedModel {
    // Set by installShared and used when shared() next builds a model; when empty, shared() takes
    // the application's own stores.
    std::optional<SettingsEnvironment> environment;
    std::unique_ptr<SettingsModel> model;
};

SharedModel& sharedModel()
{
    static SharedModel shared;
    return shared;
}

}  // namespace

SettingsModel& SettingsModel::shared()
{
    SharedModel& shared = sharedModel();
    // The model is built on first use and again after installShared or releaseShared. Those two
    // destroy it, so a reference obtained earlier must not be used after them.
    if (!shared.model) {
        SettingsEnvironment environment;
        if (shared.environment) {
            environment = *shared.environment;
        } else {
            environment.standard = preview::standardDefaults();
            environment.shared = preview::sharedDefaultsSuite();
        }
        shared.model = std::make_unique<SettingsModel>(std::move(environment));
    }
    return *shared.model;
}

void SettingsModel::installShared(SettingsEnvironment environment)
{
    SharedModel& shared = sharedModel();
    shared.model.reset();
    shared.environment = std::move(environment);
}

void SettingsModel::releaseShared()
{
    SharedModel& shared = sharedModel();
    shared.model.reset();
    shared.environment.reset();
}

platform::UserDefaults* SettingsModel::themeStore() const
{
    // Colours, the applied preset and saved looks live in the shared suite, or in the standard
    // store when there is no suite.
    return env_.shared ? env_.shared.get() : env_.standard.get();
}

template <typename T>
bool SettingsModel::assign(T& field, T value, SettingsProperty property)
{
    // An equal value causes no notification. Otherwise the field is set before the signal, so an
    // observer that reads the model finds the new value.
    if (field == value) return false;
    field = std::move(value);
    changed_.emit(property);
    return true;
}

void SettingsModel::readAll()
{
    // Callers set restoringExternalValues_ first; without it the setters would treat each loaded
    // value as a user's change and send it out again.
    platform::UserDefaults& standard = *env_.standard;
    const platform::UserDefaults* shared = env_.shared.get();
    setAppliedPreset(preview::appliedThemePreset(themeStore()));
    setAppLanguage(preview::storedAppLanguage(&standard, env_.availableLanguages).value_or(""));
    setAppearance(preview::currentAppearanceMode(shared));
    setContentWidth(preview::currentContentWidth(&standard));
    // An interval out of range is corrected here too: a stored 90 shows as 60, and the store keeps
    // 90 because the change step is held back.
    setAutoSaveIntervalMinutes(preview::storedAutoSaveIntervalMinutes(standard));
    setTextSize(preview::currentTextSize(&standard));
    setDocumentFont(preview::currentDocumentFont(shared));
    setReaderLayout(preview::loadReaderLayout(shared));
    setTextAlignment(preview::currentTextAlignment(shared));
    // Strict line breaks are off without a shared suite or a stored value.
    setStrictLineBreaks(shared ? shared->boolValue(kStrictLineBreaksKey).value_or(false) : false);
    setAlwaysOnTop(standard.boolValue(kAlwaysOnTopKey).value_or(false));
    setOpensDocumentsInTabs(standard.boolValue(kOpensDocumentsInTabsKey).value_or(false));
    setOpensMarkdownLinksInNewWindows(standard.boolValue(kOpensMarkdownLinksInNewWindowsKey).value_or(false));
    // Without privacy switches both privacy settings read as off.
    setSendsCrashReports(env_.privacy && env_.privacy->isCrashReportingEnabled());
    setThemeColors(preview::loadThemeColors(themeStore()));
    setSharesAnonymousUsageAnalytics(env_.privacy && env_.privacy->isUsageAnalyticsEnabled());
}

void SettingsModel::reloadFromDefaults()
{
    restoringExternalValues_ = true;
    readAll();
    if (env_.updater) refreshUpdaterValues();
    restoringExternalValues_ = false;
}

void SettingsModel::refreshUpdaterValues()
{
    if (!env_.updater) return;
    // Keeps the setters from sending the updater's own values back to it.
    FlagScope restoring(restoringExternalValues_, true);
    setChecksForUpdatesAutomatically(env_.updater->automaticallyChecksForUpdates());
    setDownloadsUpdatesAutomatically(env_.updater->automaticallyDownloadsUpdates());
    // The date comes only from the updater and has no change step, so it is assigned directly.
    assign(lastUpdateCheckDate_, env_.updater->lastUpdateCheckDate(), SettingsProperty::lastUpdateCheckDate);
}

// ---- Properties and their change steps ----

void SettingsModel::setAppLanguage(std::string value)
{
    // The argument is moved into the field below, so the old value is kept here and the comparison
    // uses the field.
    const std::string previous = appLanguage_;
    assign(appLanguage_, std::move(value), SettingsProperty::appLanguage);
    if (restoringExternalValues_ || appLanguage_ == previous) return;
    languageChanged();
}

void SettingsModel::languageChanged()
{
    // The choice is stored even when no restart is needed.
    preview::storeAppLanguage(appLanguage_, *env_.standard);
    const std::vector<std::string> preferred = env_.preferredLanguages ? env_.preferredLanguages()
                                                                       : std::vector<std::string>{};
    const std::string effective =
        preview::effectiveAppLanguage(appLanguage_, env_.availableLanguages, preferred).value_or("");
    // What counts is the language in effect, not the choice. If "de" is loaded and remains in
    // effect after the change, no prompt appears.
    if (effective != env_.loadedLanguage && env_.host) env_.host->promptLanguageRestart();
}

void SettingsModel::setAppearance(preview::AppearanceMode value)
{
    const auto previous = appearance_;
    assign(appearance_, value, SettingsProperty::appearance);
    // Storing is left to the host, so without one the change stays in this model. The font,
    // alignment, line-break and layout setters work the same way.
    if (restoringExternalValues_ || value == previous || !env_.host) return;
    env_.host->applyAppearanceMode(value);
}

void SettingsModel::setDocumentFont(preview::DocumentFontSetting value)
{
    const auto previous = documentFont_;
    assign(documentFont_, value, SettingsProperty::documentFont);
    if (restoringExternalValues_ || value == previous || !env_.host) return;
    env_.host->applyDocumentFont(value);
}

void SettingsModel::setTextAlignment(preview::TextAlignmentSetting value)
{
    const auto previous = textAlignment_;
    assign(textAlignment_, value, SettingsProperty::textAlignment);
    if (restoringExternalValues_ || value == previous || !env_.host) return;
    env_.host->applyTextAlignment(value);
}

void SettingsModel::setStrictLineBreaks(bool value)
{
    const bool previous = strictLineBreaks_;
    assign(strictLineBreaks_, value, SettingsProperty::strictLineBreaks);
    if (restoringExternalValues_ || value == previous || !env_.host) return;
    env_.host->applyStrictLineBreaks(value);
}

void SettingsModel::setReaderLayout(preview::ReaderLayoutSetting value)
{
    const auto previous = readerLayout_;
    assign(readerLayout_, value, SettingsProperty::readerLayout);
    if (restoringExternalValues_ || value == previous || !env_.host) return;
    env_.host->applyReaderLayout(value);
}

void SettingsModel::setContentWidth(preview::ContentWidthSetting value)
{
    const auto previous = contentWidth_;
    assign(contentWidth_, value, SettingsProperty::contentWidth);
    if (restoringExternalValues_ || value == previous || !env_.host) return;
    // Compares with the store, not the field: if the width was already stored by another route,
    // the field catches up without another write or reload.
    if (value == preview::currentContentWidth(env_.standard.get())) return;
    // Stored before the host is called, so the menu items and reloaded previews can find the new
    // width.
    preview::storeContentWidth(value, env_.standard.get());
    env_.host->updateContentWidthMenuItems();
    env_.host->reloadAllPreviews();
}

void SettingsModel::setAutoSaveIntervalMinutes(std::int64_t value)
{
    // Taken before the assignment, because the change step can no longer learn the old value from
    // the field.
    const std::int64_t previous = autoSaveIntervalMinutes_;
    assign(autoSaveIntervalMinutes_, value, SettingsProperty::autoSaveIntervalMinutes);
    autoSaveIntervalChanged(previous);
}

void SettingsModel::autoSaveIntervalChanged(std::int64_t previous)
{
    const std::int64_t assigned = autoSaveIntervalMinutes_;
    const std::int64_t normalized = normalizedAutoSaveInterval(assigned);
    if (normalized != assigned) {
        // Goes through the setter again with a valid value, so the recursion ends after one round.
        // Going from 5 to 90, observers hear of 90 and then 60, and the host gets only 60.
        setAutoSaveIntervalMinutes(normalized);
        return;
    }
    if (restoringExternalValues_ || assigned == previous || !env_.host) return;
    env_.host->applyAutoSaveInterval(assigned);
}

void SettingsModel::setTextSize(std::optional<preview::TextSizeSetting> value)
{
    const auto previous = textSize_;
    assign(textSize_, value, SettingsProperty::textSize);
    // An empty size is recorded and announced, but there is nothing to hand to the host.
    if (restoringExternalValues_ || value == previous || !value || !env_.host) return;
    env_.host->applyTextSize(*value);
}

void SettingsModel::setAlwaysOnTop(bool value)
{
    const bool previous = isAlwaysOnTop_;
    assign(isAlwaysOnTop_, value, SettingsProperty::isAlwaysOnTop);
    if (restoringExternalValues_ || value == previous || !env_.host) return;
    env_.host->applyAlwaysOnTop(value);
}

void SettingsModel::setOpensDocumentsInTabs(bool value)
{
    const bool previous = opensDocumentsInTabs_;
    assign(opensDocumentsInTabs_, value, SettingsProperty::opensDocumentsInTabs);
    // Needs no host, since this setter and the next write to the standard store themselves.
    if (restoringExternalValues_ || value == previous) return;
    preview::storeOpensDocumentsInTabs(value, *env_.standard);
}

void SettingsModel::setOpensMarkdownLinksInNewWindows(bool value)
{
    const bool previous = opensMarkdownLinksInNewWindows_;
    assign(opensMarkdownLinksInNewWindows_, value, SettingsProperty::opensMarkdownLinksInNewWindows);
    if (restoringExternalValues_ || value == previous) return;
    env_.standard->setBool(kOpensMarkdownLinksInNewWindowsKey, value);
}

void SettingsModel::setSendsCrashReports(bool value)
{
    const bool previous = sendsCrashReports_;
    assign(sendsCrashReports_, value, SettingsProperty::sendsCrashReports);
    // The privacy switches hold this value, so nothing is written to the stores here.
    if (restoringExternalValues_ || value == previous || !env_.privacy) return;
    env_.privacy->setCrashReportingEnabled(value);
}

void SettingsModel::setSharesAnonymousUsageAnalytics(bool value)
{
    const bool previous = sharesAnonymousUsageAnalytics_;
    assign(sharesAnonymousUsageAnalytics_, value, SettingsProperty::sharesAnonymousUsageAnalytics);
    if (restoringExternalValues_ || value == previous || !env_.privacy) return;
    env_.privacy->setUsageAnalyticsEnabled(value);
}

void SettingsModel::setThemeColors(preview::ThemeColorsSetting value)
{
    const auto previous = themeColors_;
    assign(themeColors_, std::move(value), SettingsProperty::themeColors);
    if (restoringExternalValues_ || themeColors_ == previous) return;
    // Saved before the host is told, so that applying the look can read the new colours. The save
    // does not depend on a host.
    themeColors_.save(themeStore());
    if (env_.host) env_.host->applyReaderLook();
}

void SettingsModel::setAppliedPreset(preview::ThemePreset value)
{
    // Has no change step: applyPreset stores the preset itself before calling this.
    assign(appliedPreset_, std::move(value), SettingsProperty::appliedPreset);
}

void SettingsModel::setChecksForUpdatesAutomatically(bool value)
{
    const bool previous = checksForUpdatesAutomatically_;
    assign(checksForUpdatesAutomatically_, value, SettingsProperty::checksForUpdatesAutomatically);
    // The updater is also null when the model was created without a host.
    if (restoringExternalValues_ || value == previous || !env_.updater) return;
    env_.updater->setAutomaticallyChecksForUpdates(value);
}

void SettingsModel::setDownloadsUpdatesAutomatically(bool value)
{
    const bool previous = downloadsUpdatesAutomatically_;
    assign(downloadsUpdatesAutomatically_, value, SettingsProperty::downloadsUpdatesAutomatically);
    if (restoringExternalValues_ || value == previous || !env_.updater) return;
    env_.updater->setAutomaticallyDownloadsUpdates(value);
}

void SettingsModel::setOpenTargetID(std::string value)
{
    const std::string previous = openTargetID_;
    assign(openTargetID_, std::move(value), SettingsProperty::openTargetID);
    // Tests its own flag, because refreshOpenTargets also sets the selection and must not save it
    // as a choice.
    if (restoringOpenTarget_ || openTargetID_ == previous) return;
    openTargetChosen();
}

void SettingsModel::openTargetChosen()
{
    if (!env_.catalog) return;
    for (const OpenTargetChoice& row : openTargets_) {
        // The id is looked up among the current rows; one that matches none saves nothing and
        // leaves the host uncalled.
        if (row.id != openTargetID_) continue;
        if (const auto* llm = std::get_if<LLMCandidate>(&row.selection)) env_.catalog->saveDefaultLLMCandidate(*llm);
        else env_.catalog->saveDefaultEditor(std::get<EditorCandidate>(row.selection));
        if (env_.host) env_.host->refreshOpenTargetItems();
        return;
    }
}

// ---- Open targets ----

void SettingsModel::refreshOpenTargets()
{
    if (!env_.catalog) return;
    const std::vector<LLMCandidate> aiApps = env_.catalog->installedLLMCandidates();
    const std::vector<EditorCandidate> editors = env_.catalog->markdownEditorCandidates();
    // The rows are replaced before the selection is worked out, because the search below and
    // openTargetChosen both go through them.
    openTargets_ = makeOpenTargetChoices(*env_.catalog, aiApps, editors);
    // Sent on each refresh, even if the rows are the same, as the list does not pass through
    // assign.
    changed_.emit(SettingsProperty::openTargets);

    const std::optional<LLMCandidate> aiDefault = env_.catalog->defaultLLMCandidate(aiApps);
    const std::optional<EditorCandidate> editorDefault = env_.catalog->defaultEditorCandidate(editors);
    std::optional<OpenActionSelection> wanted;
    // "editor" prefers the default editor; another value, or none, prefers the AI application. If
    // the preferred kind has no default, the other kind's is taken.
    if (env_.standard->stringValue(kDefaultOpenActionKindKey) == std::optional<std::string>("editor")) {
        if (editorDefault) wanted = *editorDefault;
        else if (aiDefault) wanted = *aiDefault;
    } else {
        if (aiDefault) wanted = *aiDefault;
        else if (editorDefault) wanted = *editorDefault;
    }
    // With no default of either kind the selection stays as it was.
    if (!wanted) return;
    for (const OpenTargetChoice& row : openTargets_) {
        // Matches by application rather than by row id, since a default editor with the same
        // bundle id may have another path.
        if (!sameOpenAction(row.selection, *wanted)) continue;
        if (row.id == openTargetID_) return;
        // Selecting the stored default is not a user's choice, so it must not be saved again.
        FlagScope restoring(restoringOpenTarget_, true);
        setOpenTargetID(row.id);
        return;
    }
}

// ---- Presets ----

void SettingsModel::applyPreset(const preview::ThemePreset& preset)
{
    SettingsHost* host = env_.host;
    // Opened before the first change and closed after the last, so the reloads caused by the
    // setters merge into one.
    if (host) host->beginCoalescedReload();
    platform::UserDefaults* store = themeStore();
    const platform::UserDefaults* shared = env_.shared.get();
    // Has to be read before the new preset is stored below, which replaces the applied one.
    const preview::ThemePreset outgoing = preview::appliedThemePreset(store);
    preview::ThemePreset::SavedLook look;
    // The outgoing look is read from the stores, not from this model's fields, which may lag
    // behind them.
    look.colors = preview::loadThemeColors(store);
    look.font = preview::currentDocumentFont(shared);
    look.layout = preview::loadReaderLayout(shared);
    look.appearance = preview::currentAppearanceMode(shared);
    // Saved before the incoming look is loaded. If the applied preset is chosen again, both steps
    // concern the same preset, and the reverse order would load the look as it was before this
    // save.
    preview::ThemePreset::SavedLook::save(look, store, outgoing.name);
    const preview::ThemePreset::SavedLook incoming = preview::ThemePreset::SavedLook::load(store, preset);
    // Stored ahead of the setters, so host calls they cause already find the new preset in the
    // store.
    preview::storeAppliedThemePreset(preset, store);
    setAppliedPreset(preset);
    // These setters run their normal change steps, which store the incoming values and inform the
    // host. Parts equal to the current fields are skipped.
    setThemeColors(incoming.colors);
    setAppearance(incoming.appearance);
    setDocumentFont(incoming.font);
    setReaderLayout(incoming.layout);
    if (host) host->endCoalescedReload();
}

}  // namespace sorvane::settings
