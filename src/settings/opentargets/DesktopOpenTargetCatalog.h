#pragma once

#include "platform/defaults/UserDefaults.h"
#include "settings/core/OpenTargets.h"
#include "settings/opentargets/OpenTargetTables.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GAppInfo GAppInfo;

namespace sorvane::settings {

/// The open-target catalog over GIO's desktop entries: the applications
/// registered for a type, looked up by desktop-file id, and the choice
/// stored in the application's defaults. An application's "URL" is its
/// desktop file's real path; its bundle identifier is its desktop-file id.
/// A stored path is only ever read as a desktop file, never run. Nothing is
/// cached: every call asks GIO again. Main thread.
class DesktopOpenTargetCatalog final : public OpenTargetCatalog {
public:
    struct Dependencies {
        /// The application's own defaults; required.
        std::shared_ptr<platform::UserDefaults> defaults;
        /// The tables; the shipped ones when null. Must outlive the catalog.
        const OpenTargetTables* tables = nullptr;
        /// This program's executable: entries that run it are own copies;
        /// /proc/self/exe when empty.
        std::filesystem::path ownExecutable;
    };

    explicit DesktopOpenTargetCatalog(Dependencies dependencies);

    std::vector<LLMCandidate> installedLLMCandidates() const override;
    std::vector<EditorCandidate> markdownEditorCandidates() const override;
    std::optional<LLMCandidate> defaultLLMCandidate(const std::vector<LLMCandidate>& candidates) const override;
    std::optional<EditorCandidate> defaultEditorCandidate(const std::vector<EditorCandidate>& candidates) const override;
    void saveDefaultEditor(const EditorCandidate& editor) override;
    void saveDefaultLLMCandidate(const LLMCandidate& candidate) override;
    std::string displayName(const std::filesystem::path& application) const override;
    std::string iconName(const std::filesystem::path& application) const override;

    /// The editors among the applications registered for `file`'s type, in
    /// GIO's order: own copies and excluded ones left out, each identifier
    /// (or, without one, each desktop file) once.
    std::vector<EditorCandidate> editorCandidatesForFile(const std::filesystem::path& file) const;
    /// The same over desktop entries the caller found.
    std::vector<EditorCandidate> editorCandidates(const std::vector<GAppInfo*>& applications) const;

private:
    bool isOwnCopy(GAppInfo* application) const;
    const OpenTargetTables& tables() const;

    Dependencies dependencies_;
};

}  // namespace sorvane::settings
