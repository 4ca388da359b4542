#pragma once

#include "panels/core/FileSearchResults.h"
#include "panels/core/ProjectFileIndex.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::concurrency {
class MainLoop;
}

namespace sorvane::panels {

/// Where a chosen file opens.
enum class OpenTarget { currentTab, newTab, newWindow };

/// Keys the palette answers wherever they land.
enum class PaletteKey { returnKey, escape, down, up, pageDown, pageUp, home, end };

/// What the palette shows under its field when there is something to say.
struct PaletteStatus {
    std::string text;
    bool showsLabel = false;
    bool showsOpenFolderButton = false;
    bool operator==(const PaletteStatus&) const = default;
};

/// The quick-open palette without its widgets: the query, the rows (recent
/// documents at once, project files from the shared index once they arrive),
/// the selection, the keys and the opening of the chosen file. Non-empty
/// queries are ranked 0.1 s after the last edit on the worker pool; rows are
/// applied only while the palette is shown and only for the current text.
/// Main thread only.
class PaletteModel {
public:
    static constexpr double kHeadingRowHeight = 24;
    static constexpr double kFileRowHeight = 40;
    static constexpr double kEmptyResultsHeight = 108;
    static constexpr double kFieldHeight = 52;
    static constexpr std::size_t kRowsSizingThePalette = 8;

    PaletteModel(concurrency::MainLoop& main, std::optional<std::filesystem::path> projectRoot,
                 ProjectFileIndex& index);
    ~PaletteModel();
    PaletteModel(const PaletteModel&) = delete;
    PaletteModel& operator=(const PaletteModel&) = delete;

    /// Called on a later turn of the main loop, after the palette closed.
    std::function<void(const std::filesystem::path&, OpenTarget)> onOpen;
    std::function<void()> onRequestOpenFolder;
    /// Called at the end of every dismissal, once.
    std::function<void()> onDismiss;
    /// The rows, the selection or the status changed.
    std::function<void()> onChange;

    /// The palette is shown: takes the recent documents (Markdown and text
    /// files only, in order), lists them and starts loading the project.
    void present(const std::vector<std::filesystem::path>& recentDocuments);
    bool isPresented() const { return presented_; }

    void setQuery(std::string text);
    const std::string& query() const { return query_; }
    bool hasQuery() const;

    const std::vector<FileSearchResults::Row>& rows() const { return results_; }
    /// Grows whenever `rows()` is replaced, so a view can tell a new list
    /// from a moved selection.
    std::uint64_t rowsRevision() const { return rowsRevision_; }
    /// The selected row, -1 when none.
    std::ptrdiff_t selectedRow() const { return selected_; }
    /// Selects the nearest file row from `index` (rows under it when moving
    /// down, above it when moving up), never a heading.
    void selectRow(std::ptrdiff_t index);
    /// How many rows the list shows at once; Page Down moves one less.
    void setVisibleRowCount(std::size_t rows) { visibleRows_ = rows; }

    /// Whether the key was handled. Return opens the selection in `target`.
    bool handleKey(PaletteKey key, OpenTarget target = OpenTarget::currentTab);
    bool activateSelection(OpenTarget target);
    void rowActivated(std::size_t row);
    void openFolderRequested();
    void recentDocumentsCleared();
    /// Files of the list were renamed, moved or deleted on disk: the project
    /// is walked again, `recentDocuments` replace the recent ones (those gone
    /// from disk left out) and the query is ranked again, the selected file
    /// staying selected while it is listed. A choice made meanwhile waits for
    /// the new rows.
    void filesChanged(const std::vector<std::filesystem::path>& recentDocuments);
    /// The folders holding the listed files, to watch for such changes.
    std::vector<std::filesystem::path> listedFolders() const;
    /// Closes the palette; later calls do nothing.
    void dismiss();

    PaletteStatus status() const;
    /// Height of the list area and of the whole palette for the rows shown.
    double resultsHeight(double rowSpacing = 0) const;
    double paletteHeight(double rowSpacing = 0) const { return resultsHeight(rowSpacing) + kFieldHeight; }
    /// The palette's height before the first rows: the field alone with a
    /// project, room for the empty state without one.
    double initialHeight() const { return projectRoot_ ? kFieldHeight : 160; }

    const std::optional<std::filesystem::path>& projectRoot() const { return projectRoot_; }
    const std::optional<std::string>& rankedQuery() const { return rankedQuery_; }
    bool hasSnapshot() const { return snapshot_ != nullptr; }

private:
    void queryDidChange();
    void scheduleRefresh();
    void cancelDebounce();
    void refreshResults();
    void apply(std::vector<FileSearchResults::Row> rows, const std::string& query);
    bool resultsAreCurrent() const;
    std::optional<std::filesystem::path> selectedPath() const;
    void open(const std::filesystem::path& path, OpenTarget target);
    void loadProjectIndex(bool fresh = false);
    std::size_t page() const;
    void changed();

    struct Ranking;
    concurrency::MainLoop& main_;
    std::optional<std::filesystem::path> projectRoot_;
    ProjectFileIndex& index_;
    bool presented_ = false;
    bool dismissed_ = false;
    std::string query_;
    std::shared_ptr<const ProjectFileIndex::Snapshot> snapshot_;
    std::vector<std::filesystem::path> recentPaths_;
    std::vector<FileSearchResults::Row> results_;
    std::optional<std::string> rankedQuery_;
    std::optional<std::uint64_t> debounce_;
    std::unique_ptr<Ranking> ranking_;
    std::optional<OpenTarget> pendingActivation_;
    // A walk asked for by filesChanged() that has not arrived yet.
    bool awaitsFreshSnapshot_ = false;
    // Counts walks asked for: only the newest one's snapshot is taken.
    std::uint64_t lastWalk_ = 0;
    // The file to select again when the next rows arrive.
    std::optional<std::filesystem::path> reselect_;
    std::uint64_t rowsRevision_ = 0;
    std::ptrdiff_t selected_ = -1;
    std::size_t visibleRows_ = 8;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sorvane::panels
