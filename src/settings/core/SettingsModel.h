#pragma once

#include "platform/defaults/UserDefaults.h"
#include "preview/core/AppearanceMode.h"
#include "preview/core/ContentWidthSetting.h"
#include "preview/core/TextSizeSetting.h"
#include "preview/core/ThemeColorsSetting.h"
#include "preview/core/ThemePreset.h"
#include "render/settings/DocumentFontSetting.h"
#include "render/settings/ReaderLayoutSetting.h"
#include "render/settings/TextAlignmentSetting.h"
#include "settings/core/OpenTargets.h"
#include "settings/core/PrivacySwitches.h"
#include "settings/core/SettingsHost.h"
#include "settings/core/Updater.h"

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::settings {

enum class SettingsProperty {
    appLanguage,
    appearance,
    documentFont,
    textAlignment,
    strictLineBreaks,
    readerLayout,
    contentWidth,
    autoSaveIntervalMinutes,
    textSize,
    isAlwaysOnTop,
    opensDocumentsInTabs,
    opensMarkdownLinksInNewWindows,
    sendsCrashReports,
    sharesAnonymousUsageAnalytics,
    themeColors,
    appliedPreset,
    checksForUpdatesAutomatically,
    downloadsUpdatesAutomatically,
    lastUpdateCheckDate,
    openTargetID,
    openTargets,
};

/// Where the model reads its values and sends its changes. `shared` may be
/// null (no shared suite); `host` null means the application's own
/// operations are unavailable (nothing is applied, presets are not batched,
/// and there is no updater); `updater` may be null on its own.
struct SettingsEnvironment {
    std::shared_ptr<platform::UserDefaults> standard;
    std::shared_ptr<platform::UserDefaults> shared;
    SettingsHost* host = nullptr;
    Updater* updater = nullptr;
    OpenTargetCatalog* catalog = nullptr;
    PrivacySwitches* privacy = nullptr;
    /// The language the application runs in ("" for none).
    std::string loadedLanguage;
    std::vector<std::string> availableLanguages;
    std::function<std::vector<std::string>()> preferredLanguages;
};

/// The application's observable settings. Reading (creation and
/// reloadFromDefaults) never stores, applies or prompts; a changed value set
/// by the user is written back once and pushed to the windows. Every setter
/// emits `changed` only when the value differs. Main thread only.
class SettingsModel {
public:
    explicit SettingsModel(SettingsEnvironment environment);
    ~SettingsModel();

    /// The application's one model, made on first use with the environment
    /// of installShared(), or, when none was installed, with the process's
    /// standard defaults and shared suite and no host. Main thread only.
    static SettingsModel& shared();
    /// The environment the shared model is made with; a model made earlier is
    /// dropped and the next shared() makes a new one.
    static void installShared(SettingsEnvironment environment);
    /// Drops the shared model and its environment: called by the owner of
    /// the host before the host goes.
    static void releaseShared();
    SettingsModel(const SettingsModel&) = delete;
    SettingsModel& operator=(const SettingsModel&) = delete;

    sigc::signal<void(SettingsProperty)>& changed() { return changed_; }
    /// The application's operations the model calls; null without them.
    SettingsHost* host() const { return env_.host; }

    const std::string& appLanguage() const { return appLanguage_; }
    void setAppLanguage(std::string value);
    const std::string& loadedLanguage() const { return env_.loadedLanguage; }
    preview::AppearanceMode appearance() const { return appearance_; }
    void setAppearance(preview::AppearanceMode value);
    preview::DocumentFontSetting documentFont() const { return documentFont_; }
    void setDocumentFont(preview::DocumentFontSetting value);
    preview::TextAlignmentSetting textAlignment() const { return textAlignment_; }
    void setTextAlignment(preview::TextAlignmentSetting value);
    bool strictLineBreaks() const { return strictLineBreaks_; }
    void setStrictLineBreaks(bool value);
    const preview::ReaderLayoutSetting& readerLayout() const { return readerLayout_; }
    void setReaderLayout(preview::ReaderLayoutSetting value);
    preview::ContentWidthSetting contentWidth() const { return contentWidth_; }
    void setContentWidth(preview::ContentWidthSetting value);
    std::int64_t autoSaveIntervalMinutes() const { return autoSaveIntervalMinutes_; }
    void setAutoSaveIntervalMinutes(std::int64_t value);
    std::optional<preview::TextSizeSetting> textSize() const { return textSize_; }
    void setTextSize(std::optional<preview::TextSizeSetting> value);
    bool isAlwaysOnTop() const { return isAlwaysOnTop_; }
    void setAlwaysOnTop(bool value);
    bool opensDocumentsInTabs() const { return opensDocumentsInTabs_; }
    void setOpensDocumentsInTabs(bool value);
    bool opensMarkdownLinksInNewWindows() const { return opensMarkdownLinksInNewWindows_; }
    void setOpensMarkdownLinksInNewWindows(bool value);
    bool sendsCrashReports() const { return sendsCrashReports_; }
    void setSendsCrashReports(bool value);
    bool sharesAnonymousUsageAnalytics() const { return sharesAnonymousUsageAnalytics_; }
    void setSharesAnonymousUsageAnalytics(bool value);
    const preview::ThemeColorsSetting& themeColors() const { return themeColors_; }
    void setThemeColors(preview::ThemeColorsSetting value);
    const preview::ThemePreset& appliedPreset() const { return appliedPreset_; }
    /// Replaces the value only; applyPreset switches presets.
    void setAppliedPreset(preview::ThemePreset value);
    bool checksForUpdatesAutomatically() const { return checksForUpdatesAutomatically_; }
    void setChecksForUpdatesAutomatically(bool value);
    bool downloadsUpdatesAutomatically() const { return downloadsUpdatesAutomatically_; }
    void setDownloadsUpdatesAutomatically(bool value);
    std::optional<Updater::Clock::time_point> lastUpdateCheckDate() const { return lastUpdateCheckDate_; }
    const std::string& openTargetID() const { return openTargetID_; }
    void setOpenTargetID(std::string value);
    const std::vector<OpenTargetChoice>& openTargets() const { return openTargets_; }

    bool isRestoringExternalValues() const { return restoringExternalValues_; }
    bool isRestoringOpenTarget() const { return restoringOpenTarget_; }

    /// Re-reads every stored value without side effects.
    void reloadFromDefaults();
    /// Rebuilds the open-target rows and selects the stored default.
    void refreshOpenTargets();
    /// Saves the outgoing preset's stored look, then brings in the new one.
    void applyPreset(const preview::ThemePreset& preset);

private:
    platform::UserDefaults* themeStore() const;
    void readAll();
    void refreshUpdaterValues();
    template <typename T>
    bool assign(T& field, T value, SettingsProperty property);
    void languageChanged();
    void autoSaveIntervalChanged(std::int64_t previous);
    void openTargetChosen();

    SettingsEnvironment env_;
    sigc::signal<void(SettingsProperty)> changed_;
    sigc::connection updaterConnection_;

    std::string appLanguage_;
    preview::AppearanceMode appearance_ = preview::AppearanceMode::automatic;
    preview::DocumentFontSetting documentFont_ = preview::DocumentFontSetting::system;
    preview::TextAlignmentSetting textAlignment_ = preview::TextAlignmentSetting::automatic;
    bool strictLineBreaks_ = false;
    preview::ReaderLayoutSetting readerLayout_;
    preview::ContentWidthSetting contentWidth_ = preview::ContentWidthSetting::normal;
    std::int64_t autoSaveIntervalMinutes_ = 0;
    std::optional<preview::TextSizeSetting> textSize_;
    bool isAlwaysOnTop_ = false;
    bool opensDocumentsInTabs_ = false;
    bool opensMarkdownLinksInNewWindows_ = false;
    bool sendsCrashReports_ = false;
    bool sharesAnonymousUsageAnalytics_ = false;
    preview::ThemeColorsSetting themeColors_;
    preview::ThemePreset appliedPreset_;
    bool checksForUpdatesAutomatically_ = true;
    bool downloadsUpdatesAutomatically_ = false;
    std::optional<Updater::Clock::time_point> lastUpdateCheckDate_;
    std::string openTargetID_;
    std::vector<OpenTargetChoice> openTargets_;
    bool restoringExternalValues_ = false;
    bool restoringOpenTarget_ = false;
};

}  // namespace sorvane::settings
