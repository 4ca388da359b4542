/*
 * Pins the wording, button states and call order behind the settings panes without creating a
 * widget. The text checks pass plain values to functions and compare the strings or flags that
 * come back, often row by row from a table. The model actions run against RecordingModelServices
 * on a hand-driven main loop: an action is started, the loop runs until idle, and the recorded
 * calls and notices are compared in order. One test makes real folders, because the import button
 * depends on which of them exist.
 */
#include "workspace/ui/settings/model/CredentialRowTexts.h"
#include "workspace/ui/settings/model/ModelPaneActions.h"
#include "workspace/ui/settings/model/ModelPaneTexts.h"
#include "workspace/ui/settings/model/StarsPaneTexts.h"
#include "workspace/ui/settings/model/SummaryPaneTexts.h"
#include "workspace/ui/settings/model/SyncPaneTexts.h"
#include "workspace/ui/settings/model/SyncSheetTexts.h"

#include "platform/concurrency/ManualMainLoop.h"
#include "support/TempDir.h"
#include "workspace/library/WorkspaceCredentialKeys.h"
#include "workspace/state/WorkspaceTextFormats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;

// Makes a catalog entry whose files add up to size + 1000 bytes, since b.json has a fixed size.
// Passing 999000 therefore gives the 1000000 bytes that the card's label is checked against.
LocalModelDescriptor entry(LocalModelRole role, bool optional, std::int64_t size)
{
    LocalModelDescriptor descriptor;
    descriptor.role = role;
    descriptor.repository = "owner/model";
    // Forty hex digits, the length of a full Git commit hash; the label shows just the first
    // seven, "0123456".
    descriptor.revision = "0123456789abcdef0123456789abcdef01234567";
    descriptor.license = "MIT";  // the label names the catalog's licence, never this
    descriptor.files = {{"a.safetensors", size, std::nullopt}, {"b.json", 1000, std::nullopt}};
    descriptor.isOptional = optional;
    return descriptor;
}

// ---- Models pane -------------------------------------------------------------

struct CardCase {
    const char* name;
    LocalModelState state;
    ModelCardControl control;
    // Empty means that the card shows no percentage, which is not the same as 0: a download that
    // has just started expects 0.
    std::optional<int> percent;
    std::optional<std::string> detail;
};

TEST(SettingsPaneTexts, ModelCardForEveryState)
{
    const std::vector<LocalModelDescriptor> catalog{entry(LocalModelRole::textEmbedding, false, 999000)};
    // The percentage is rounded down, so 0.999 gives 99 and a card does not claim 100 while bytes
    // are still to come.
    const std::vector<CardCase> cases{
        {"missing", LocalModelState::missing(), ModelCardControl::download, {}, {}},
        {"almost done", LocalModelState::downloading(0.999, 999, 1000), ModelCardControl::pauseOrCancel, 99, {}},
        {"all bytes", LocalModelState::downloading(1.0, 1000, 1000), ModelCardControl::pauseOrCancel, 100, {}},
        {"started", LocalModelState::downloading(0.0, 0, 1000), ModelCardControl::pauseOrCancel, 0, {}},
        {"paused", LocalModelState::paused(500, 1000), ModelCardControl::resume, {},
         "已暂停 · " + formattedByteCount(500) + " / " + formattedByteCount(1000) + "，可继续"},
        {"verifying", LocalModelState::verifying(), ModelCardControl::verifying, {}, {}},
        {"ready", LocalModelState::ready(), ModelCardControl::remove, {}, {}},
        {"failed", LocalModelState::failed("HTTP 404"), ModelCardControl::retry, {}, "下载失败：HTTP 404"},
        // A message that already says the download failed does not say it twice.
        {"failed with a status", LocalModelState::failed("模型下载失败：服务器返回 HTTP 404"), ModelCardControl::retry, {},
         "下载失败：服务器返回 HTTP 404"},
        {"failed verification", LocalModelState::failed("模型文件校验失败，已丢弃损坏数据：b.json"), ModelCardControl::retry,
         {}, "下载失败：模型文件校验失败，已丢弃损坏数据：b.json"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const ModelCardTexts card = modelCardTexts(LocalModelRole::textEmbedding, row.state, catalog);
        EXPECT_EQ(card.title, "中文语义搜索");
        EXPECT_EQ(card.symbol, "magnifyingglass");
        EXPECT_EQ(card.label, "owner/model@0123456 · " + formattedByteCount(1000000) + " · Apache-2.0");
        EXPECT_FALSE(card.optionalBadge);
        EXPECT_EQ(card.control, row.control);
        EXPECT_EQ(card.percent, row.percent);
        // A failure's detail is "下载失败：" and the message, after a leading "模型下载失败：" has been cut
        // from it. The verification message starts differently and so is kept whole.
        EXPECT_EQ(card.detail, row.detail);
        // The byte line belongs to the downloading state alone; a paused card carries its byte
        // counts in the detail text.
        EXPECT_EQ(card.bytesLine.has_value(), row.state.is<LocalModelState::Downloading>());
    }
    const auto downloading = modelCardTexts(LocalModelRole::textEmbedding, LocalModelState::downloading(0.5, 500, 1000),
                                            catalog);
    EXPECT_EQ(downloading.bytesLine, formattedByteCount(500) + " / " + formattedByteCount(1000));
}

TEST(SettingsPaneTexts, ModelCardWithoutCatalogEntryAndTheOptionalBadge)
{
    // A role without a catalog entry is not an error. The identifier is empty, the size counts as
    // 0 bytes, and the card still offers the download.
    const auto bare = modelCardTexts(LocalModelRole::mediaCaption, LocalModelState::missing(), {});
    EXPECT_EQ(bare.title, "图片/视频内容描述（可选）");
    EXPECT_EQ(bare.label, " · " + formattedByteCount(0) + " · Apache-2.0");
    EXPECT_FALSE(bare.optionalBadge);
    EXPECT_EQ(bare.control, ModelCardControl::download);

    // The badge follows isOptional in the entry for the role, not the role itself: the caption
    // card above had no entry and so no badge, though its title says it is optional.
    const std::vector<LocalModelDescriptor> catalog{entry(LocalModelRole::textSummary, false, 1),
                                                    entry(LocalModelRole::mediaCaption, true, 1)};
    EXPECT_FALSE(modelCardTexts(LocalModelRole::textSummary, LocalModelState::ready(), catalog).optionalBadge);
    EXPECT_TRUE(modelCardTexts(LocalModelRole::mediaCaption, LocalModelState::ready(), catalog).optionalBadge);
    EXPECT_EQ(modelIdentifier(nullptr), "");
}

TEST(SettingsPaneTexts, SearchIndexStatus)
{
    // A total of 0 is shown as 1, so the text reads 0/1 and not 0/0. The flag beside the text is
    // true for idle and ready, which share one wording, and false for indexing and failure.
    EXPECT_EQ(searchIndexStatusText({WorkspaceSearchState::Indexing{0, 0}}), (SearchIndexStatusText{"索引中 0/1", false}));
    EXPECT_EQ(searchIndexStatusText({WorkspaceSearchState::Indexing{3, 9}}), (SearchIndexStatusText{"索引中 3/9", false}));
    EXPECT_EQ(searchIndexStatusText({WorkspaceSearchState::Failed{"x"}}), (SearchIndexStatusText{"不可用", false}));
    EXPECT_EQ(searchIndexStatusText({WorkspaceSearchState::Idle{}}), (SearchIndexStatusText{"就绪", true}));
    EXPECT_EQ(searchIndexStatusText({WorkspaceSearchState::Ready{}}), (SearchIndexStatusText{"就绪", true}));
}

// Records every call in order; install and delete answer as scripted.
class RecordingModelServices final : public ModelPaneServices {
public:
    asio::awaitable<void> install(LocalModelRole role) override
    {
        // An asio awaitable starts suspended, so this entry is recorded when the coroutine first
        // runs and not when install() is called.
        calls.push_back("install " + std::string(rawValue(role)));
        // Throwing before the state is written leaves the role as it was, as a failed download
        // would.
        if (installFails) throw std::runtime_error(installError);
        // The outcome is scripted because returning without an error does not mean the model is
        // usable: paused and missing stand for a download that the user stopped.
        states[role] = stateAfterInstall;
        co_return;
    }
    void pauseInstall(LocalModelRole role) override
    {
        calls.push_back("pause " + std::string(rawValue(role)));
        // Thrown after the call is recorded, so a test sees both that the call was made and what
        // became of the error. Being a plain function, it throws straight into its caller.
        throw std::runtime_error("not downloading");
    }
    asio::awaitable<void> cancelInstall(LocalModelRole role) override
    {
        calls.push_back("cancel " + std::string(rawValue(role)));
        throw std::runtime_error("not downloading");
        // Never reached, but a co_return is what makes this function a coroutine. Without it the
        // exception would leave the call itself and not the awaiting of its result.
        co_return;
    }
    void deleteModel(LocalModelRole role) override
    {
        calls.push_back("delete " + std::string(rawValue(role)));
        // A failed delete leaves the state untouched, so the model still reads as ready when the
        // action looks at it again.
        if (deleteFails) throw std::runtime_error("permission denied");
        states[role] = LocalModelState::missing();
    }
    LocalModelState modelState(LocalModelRole role) const override
    {
        // Roles that a test has not set count as missing. The lookup uses find() because
        // operator[] would insert and cannot be called on a const map.
        auto found = states.find(role);
        return found == states.end() ? LocalModelState::missing() : found->second;
    }
    void activateEmbeddingRuntime() override { calls.push_back("activate embedding"); }
    void activateGenerationRuntime() override { calls.push_back("activate generation"); }
    void activateCaptionRuntime() override { calls.push_back("activate caption"); }
    void refreshCaptionProvider() override { calls.push_back("refresh caption provider"); }
    void dropEmbeddingRuntime() override { calls.push_back("drop embedding"); }
    void dropGenerationRuntime() override { calls.push_back("drop generation"); }
    void dropCaptionRuntime() override { calls.push_back("drop caption"); }
    // This query is not recorded, so the expected call lists hold only requests that do something.
    bool captionIndexingEnabled() const override { return captionsOn; }
    void reindexAllFiles() override { calls.push_back("reindex"); }
    // Notices have a list of their own; their position relative to the calls is therefore not
    // checked.
    void setNotice(std::string text) override { notices.push_back(std::move(text)); }

    std::vector<std::string> calls;
    std::vector<std::string> notices;
    std::map<LocalModelRole, LocalModelState> states;
    LocalModelState stateAfterInstall = LocalModelState::ready();
    bool installFails = false;
    std::string installError = "HTTP 404";
    bool deleteFails = false;
    bool captionsOn = false;
};

struct ActionCase {
    const char* name;
    LocalModelRole role;
    LocalModelState before;
    // What the role reads after install() returns; it has no effect in rows where the install
    // fails or the model is removed.
    LocalModelState afterInstall;
    bool installFails;
    bool deleteFails;
    bool captionsOn;
    bool remove;  // else install
    std::vector<std::string> calls;
    std::vector<std::string> notices;
    // Comes last and has a default, so that only the row testing a different message has to spell
    // it out.
    std::string installError = "HTTP 404";
};

TEST(SettingsPaneTexts, InstallAndRemoveCallOrder)
{
    using R = LocalModelRole;
    const auto ready = LocalModelState::ready();
    const auto missing = LocalModelState::missing();
    // An install activates its runtime only if the model then reads as ready. A removal drops the
    // runtime before deleting, and activates it again if the delete fails. Captions also refresh
    // their provider, and re-index when caption indexing is on; a failed caption delete repeats
    // these steps, which makes seven calls.
    const std::vector<ActionCase> cases{
        {"embedding install activates when ready", R::textEmbedding, missing, ready, false, false, false, false,
         {"install textEmbedding", "activate embedding"}, {}},
        {"summary install activates when ready", R::textSummary, missing, ready, false, false, false, false,
         {"install textSummary", "activate generation"}, {}},
        {"caption install with captions on re-indexes", R::mediaCaption, missing, ready, false, false, true, false,
         {"install mediaCaption", "activate caption", "refresh caption provider", "reindex"}, {}},
        {"caption install with captions off", R::mediaCaption, missing, ready, false, false, false, false,
         {"install mediaCaption", "activate caption", "refresh caption provider"}, {}},
        {"an install ended by a pause activates nothing", R::textEmbedding, missing, LocalModelState::paused(1, 2),
         false, false, false, false, {"install textEmbedding"}, {}},
        {"an install ended by a cancel activates nothing", R::textSummary, missing, missing, false, false, false,
         false, {"install textSummary"}, {}},
        {"a failed install tells the user", R::textEmbedding, missing, ready, true, false, false, false,
         {"install textEmbedding"}, {"模型下载失败：HTTP 404"}},
        {"a failed download says so once", R::textEmbedding, missing, ready, true, false, false, false,
         {"install textEmbedding"}, {"模型下载失败：服务器返回 HTTP 404"}, "模型下载失败：服务器返回 HTTP 404"},
        {"caption delete with captions on re-indexes first", R::mediaCaption, ready, ready, false, false, true, true,
         {"drop caption", "refresh caption provider", "reindex", "delete mediaCaption"}, {}},
        {"caption delete with captions off", R::mediaCaption, ready, ready, false, false, false, true,
         {"drop caption", "refresh caption provider", "delete mediaCaption"}, {}},
        {"embedding delete", R::textEmbedding, ready, ready, false, false, false, true,
         {"drop embedding", "delete textEmbedding"}, {}},
        {"a failed delete activates again", R::textSummary, ready, ready, false, true, false, true,
         {"drop generation", "delete textSummary", "activate generation"}, {}},
        {"a failed caption delete restores the provider", R::mediaCaption, ready, ready, false, true, true, true,
         {"drop caption", "refresh caption provider", "reindex", "delete mediaCaption", "activate caption",
          "refresh caption provider", "reindex"},
         {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new loop and recorder for each row keep calls from leaking into the next one. The loop
        // is declared before the actions that are given it, so it is destroyed after them.
        concurrency::ManualMainLoop main;
        auto services = std::make_shared<RecordingModelServices>();
        services->states[row.role] = row.before;
        services->stateAfterInstall = row.afterInstall;
        services->installFails = row.installFails;
        services->installError = row.installError;
        services->deleteFails = row.deleteFails;
        services->captionsOn = row.captionsOn;
        ModelPaneActions actions(main, services);
        if (row.remove) {
            actions.removeModel(row.role);
        } else {
            actions.installModel(row.role);
        }
        // An install is a coroutine driven by this loop, so its calls and its notice are complete
        // only once the loop has nothing left to run.
        main.runUntilIdle();
        EXPECT_EQ(services->calls, row.calls);
        // Only a failed install puts up a notice; the rows with a failed delete expect none.
        EXPECT_EQ(services->notices, row.notices);
    }
}

// Pausing and cancelling both throw in the recorder. The errors have to end inside
// ModelPaneActions: no notice appears, and nothing is thrown out of pauseModel() or
// runUntilIdle().
TEST(SettingsPaneTexts, PauseAndCancelErrorsAreDropped)
{
    concurrency::ManualMainLoop main;
    auto services = std::make_shared<RecordingModelServices>();
    ModelPaneActions actions(main, services);
    actions.pauseModel(LocalModelRole::textEmbedding);
    actions.cancelModel(LocalModelRole::textSummary);
    main.runUntilIdle();
    EXPECT_EQ(services->calls, (std::vector<std::string>{"pause textEmbedding", "cancel textSummary"}));
    EXPECT_TRUE(services->notices.empty());
}

// ---- Summary pane -------------------------------------------------------------

TEST(SettingsPaneTexts, SummaryStatusLine)
{
    const struct {
        SummaryAvailability availability;
        const char* line;
    } cases[] = {
        {{false, false, false, false}, "本地模型：未注册\u3000·\u3000API：未配置"},
        {{true, false, true, true}, "本地模型：已注册\u3000·\u3000API：未配置"},
        {{true, true, false, false}, "本地模型：已注册\u3000·\u3000API：已配置\u3000·\u3000密钥：未保存\u3000·\u3000外发：未授权"},
        {{false, true, true, true}, "本地模型：未注册\u3000·\u3000API：已配置\u3000·\u3000密钥：已保存\u3000·\u3000外发：已授权"},
    };
    for (const auto& row : cases) EXPECT_EQ(summaryStatusLine(row.availability), row.line);
}

TEST(SettingsPaneTexts, SummaryProgressAndActivityLine)
{
    // The values are queued, generating, finished and failed. The failed part is left out at 0,
    // and with nothing queued or generating there is no progress line at all, even if some items
    // failed.
    EXPECT_EQ(summaryProgressLine({2, 1, 5, 0}), "排队 2 · 生成中 1 · 完成 5");
    EXPECT_EQ(summaryProgressLine({2, 1, 5, 1}), "排队 2 · 生成中 1 · 完成 5 · 失败 1");
    EXPECT_EQ(summaryProgressLine({0, 0, 8, 2}), std::nullopt);

    const SummaryAvailability none{};
    // Progress comes first while work is pending. Once it yields no line, as with 0 queued and 0
    // generating, the availability line takes its place; with neither known there is nothing to
    // show.
    EXPECT_EQ(summaryActivityLine(SummaryLibraryProgress{0, 0, 8, 2}, none), summaryStatusLine(none));
    EXPECT_EQ(summaryActivityLine(SummaryLibraryProgress{1, 0, 0, 0}, none), "排队 1 · 生成中 0 · 完成 0");
    EXPECT_EQ(summaryActivityLine(std::nullopt, std::nullopt), std::nullopt);
}

TEST(SettingsPaneTexts, SummaryLengthAndHints)
{
    const struct {
        std::int64_t upper;
        int choice;
    } choices[] = {{50, 0}, {99, 0}, {100, 1}, {500, 1}};
    // Every bound in the table below 100 selects choice 0 and the rest select choice 1, so a
    // stored value that matches neither preset, such as 99 or 500, still has a choice to show.
    for (const auto& row : choices) EXPECT_EQ(summaryLengthChoice(row.upper), row.choice) << row.upper;
    // The way back is not an exact inverse: an upper bound of 500 maps to choice 1, and choice 1
    // gives 60 to 100.
    EXPECT_EQ(summaryLengthBounds(0), (std::pair<std::int64_t, std::int64_t>{30, 50}));
    EXPECT_EQ(summaryLengthBounds(1), (std::pair<std::int64_t, std::int64_t>{60, 100}));
    EXPECT_EQ(summaryHint(false), "概述未启用：打开上方开关后即可为当前文件夹批量生成。");
    // Only a fully empty address disables the check; blanks count as text. When the first argument
    // is true the check is off whatever the address is.
    EXPECT_FALSE(canCheckSummaryConnection(false, ""));
    EXPECT_TRUE(canCheckSummaryConnection(false, "   "));
    EXPECT_FALSE(canCheckSummaryConnection(true, "https://example.com/v1"));
    EXPECT_EQ(connectionSucceededText(3), "连接成功，发现 3 个模型。");
}

// ---- Sync pane ------------------------------------------------------------------

TEST(SettingsPaneTexts, SyncStatusTitles)
{
    const struct {
        SyncUIState state;
        const char* title;
        bool cancel;
    } cases[] = {
        {sync_ui::Unavailable{"当前文件夹不是 Git 仓库"}, "当前文件夹不是 Git 仓库", false},
        {sync_ui::Idle{"已是最新"}, "已是最新", false},
        {sync_ui::Running{SyncPhase::preflight}, "正在检查仓库状态…", true},
        {sync_ui::Running{SyncPhase::snapshot}, "正在快照本地修改…", true},
        {sync_ui::Running{SyncPhase::fetch}, "正在拉取远端…", true},
        {sync_ui::Running{SyncPhase::merge}, "正在合并…", true},
        {sync_ui::Running{SyncPhase::concludeMerge}, "正在完成合并…", true},
        {sync_ui::Running{SyncPhase::push}, "正在推送…", true},
        {sync_ui::Paused{}, "同步已暂停，需要处理", false},
        {sync_ui::Failed{"网络不可用"}, "同步失败：网络不可用", false},
        {sync_ui::Disabled{}, "未启用同步", false},
    };
    // Cancel is offered in the running state, for each phase listed, and in no other row, so a
    // paused sync has no cancel button. Unavailable and idle show their message unchanged, while a
    // failure puts "同步失败：" before it.
    for (const auto& row : cases) {
        EXPECT_EQ(syncStatusTitle(row.state), row.title);
        EXPECT_EQ(syncOffersCancel(row.state), row.cancel) << row.title;
    }
    EXPECT_FALSE(canSyncNow(false, true));
    EXPECT_FALSE(canSyncNow(true, false));
    EXPECT_TRUE(canSyncNow(true, true));
    // Without an open folder the name is ignored, even if one is passed.
    EXPECT_EQ(syncFolderText(false, "notes"), "未打开文件夹");
    EXPECT_EQ(syncFolderText(true, "notes"), "notes");
}

// ---- Stars pane -----------------------------------------------------------------

TEST(SettingsPaneTexts, StarsProgressTexts)
{
    // A total of 0 is shown as 1, as in the index status. A waiting time, when present, replaces
    // the usual line and is cut to whole seconds: 12.9 reads as 12 and 0.4 as 0.
    EXPECT_EQ(starsProgressText({0, 0, 0, std::nullopt}), "正在导入 0/1（已取 0 页）…");
    EXPECT_EQ(starsProgressText({2, 150, 180, std::nullopt}), "正在导入 150/180（已取 2 页）…");
    EXPECT_EQ(starsProgressText({1, 3, 100, 12.9}), "已限流，等待 12 秒后自动继续（已完成 3/100）…");
    EXPECT_EQ(starsProgressText({1, 0, 0, 0.4}), "已限流，等待 0 秒后自动继续（已完成 0/1）…");
}

TEST(SettingsPaneTexts, StarsSummaryLines)
{
    // Counts of 0 for repositories without a README, conflicts and failures add no lines, so a run
    // without trouble is summed up in one.
    StarsImportSummary clean{"octo", 10, 7, 2, 1, 0, 0, 0, false};
    EXPECT_EQ(starsSummaryLines(clean), (std::vector<std::string>{"导入完成：共 10 项 · 新导入 7 · 更新 2 · 跳过 1。"}));
    // Cancelling changes the first line, which then gives neither the total nor the skipped count.
    // Each count that is not 0 adds its own line after it, in a fixed order: 2 without a README, 1
    // conflict, 4 failures.
    StarsImportSummary troubled{"octo", 10, 3, 1, 0, 2, 1, 4, true};
    EXPECT_EQ(starsSummaryLines(troubled),
              (std::vector<std::string>{"导入已取消：新导入 3，更新 1。已完成的文件保留，重跑即续传。",
                                        "2 个仓库没有 README。",
                                        "1 个文件与本地手改冲突，已另存副本，未覆盖任何内容。",
                                        "4 项失败，重跑导入会重试。"}));
}

TEST(SettingsPaneTexts, StarsDestinationAndImportButton)
{
    sorvane::test::TempDir dir("stars-destination");
    const fs::path library = dir.path() / "library";
    fs::create_directories(library);
    { std::ofstream(dir.path() / "file.md") << "x"; }

    // An open library takes precedence over the second argument, which is used only when there is
    // no library.
    EXPECT_EQ(defaultStarsDestinationText(library, "/elsewhere"), (library / "GitHub Stars").string());
    EXPECT_EQ(defaultStarsDestinationText(std::nullopt, "/elsewhere"), "/elsewhere");
    // With neither available the text is a label and not a usable path; the table below checks
    // that the import button stays off for it.
    EXPECT_EQ(defaultStarsDestinationText(std::nullopt, ""), "当前资料库 / GitHub Stars");

    const StarsRunState idle;
    const StarsRunState running{StarsRunState::Running{}};
    const struct {
        const char* name;
        std::string username;
        // Points at one of the two states above, which outlive the table.
        const StarsRunState* run;
        fs::path destination;
        bool enabled;
    } cases[] = {
        {"library's stars folder, made by the import", "octo", &idle, library / "GitHub Stars", true},
        {"existing folder, name with spaces", "  octo ", &idle, library, true},
        {"blank name", " \t ", &idle, library, false},
        {"during a run", "octo", &running, library, false},
        {"the label that names no folder", "octo", &idle, "当前资料库 / GitHub Stars", false},
        {"relative folder", "octo", &idle, "notes", false},
        {"a file", "octo", &idle, dir.path() / "file.md", false},
        {"inside a missing folder", "octo", &idle, dir.path() / "missing" / "GitHub Stars", false},
    };
    // The last folder of the destination may be absent if its parent exists: "GitHub Stars" inside
    // the library is accepted, inside "missing" it is refused. Relative paths and plain files are
    // refused too. Blanks around the user name are ignored, so "  octo " passes and a name of only
    // a space and a tab does not.
    for (const auto& row : cases) {
        EXPECT_EQ(canImportStars(row.username, *row.run, row.destination), row.enabled) << row.name;
    }
}

// ---- Sheets and the token row ---------------------------------------------------

TEST(SettingsPaneTexts, RestoreButtonAndRows)
{
    const fs::path folder = "/tmp/restore";
    // Starting needs an address, a chosen folder and a first argument of false. Spaces and tabs do
    // not count as an address, but a newline does, so "\n" with a folder enables the button.
    EXPECT_FALSE(canStartRestore(false, "", std::nullopt));
    EXPECT_FALSE(canStartRestore(false, "https://example.com/a.git", std::nullopt));
    EXPECT_FALSE(canStartRestore(false, " \t ", folder));
    EXPECT_TRUE(canStartRestore(false, "  https://example.com/a.git ", folder));
    EXPECT_TRUE(canStartRestore(false, "\n", folder));
    EXPECT_FALSE(canStartRestore(true, "https://example.com/a.git", folder));
    EXPECT_EQ(restoreDestinationText(std::nullopt), "尚未选择");
    EXPECT_EQ(restoreDestinationText(folder), "/tmp/restore");
    EXPECT_EQ(restoreChooseLinkTitle(std::nullopt), "选择文件夹…");
    EXPECT_EQ(restoreChooseLinkTitle(folder), "重新选择…");
}

TEST(SettingsPaneTexts, PauseTitles)
{
    // No pause at all is valid input and gives a neutral title, so the sheet's heading is never
    // empty in that case.
    EXPECT_EQ(pauseTitle(std::nullopt), "同步状态");
    SyncPause pause;
    pause.reason = SyncPauseReason::indexLocked;
    EXPECT_EQ(pauseTitle(pause), "另一个 Git 进程正在运行");
    pause.reason = SyncPauseReason::unresolvedMergeConflicts;
    EXPECT_EQ(pauseTitle(pause), "两台电脑修改了同一份资料");
    // Only this sentence is searched for, with the folder name filled in, so the rest of the task
    // text can change without breaking the test.
    EXPECT_NE(demoConflictTaskText("vesk-markdowns").find("请处理 vesk-markdowns 文件夹当前的 Git 同步冲突。\n"),
              std::string::npos);
}

TEST(SettingsPaneTexts, TokenRowAndSessionModeTexts)
{
    // Once a secret is saved, the field's own prompt gives way to a text saying that typing
    // replaces it; the secret itself is not shown.
    EXPECT_EQ(secretPlaceholder(true, "输入 API Key"), "已保存（输入可替换）");
    EXPECT_EQ(secretPlaceholder(false, "输入 API Key"), "输入 API Key");
    EXPECT_FALSE(canSaveSecret(" \t"));
    // A lone newline is not treated as blank here, so the button can be pressed; the state is what
    // then rejects the token as empty, as the keyring test shows.
    EXPECT_TRUE(canSaveSecret("\n"));
    const std::string question = sessionModeConfirmationText();
    // The names come from the shared key list, so a credential added there fails this test until
    // the question mentions it.
    for (const auto& key : workspaceCredentialKeys()) {
        EXPECT_NE(question.find(credentialDisplayName(key)), std::string::npos) << key.account;
    }
    // A wipe that succeeds only in part: two secrets removed and one left behind. The text has to
    // report both results, because the user must learn that a secret is still stored.
    CredentialWipeReport report;
    report.removed = {summaryAPIKeyCredential(), starsTokenCredential()};
    report.failed = {{syncTokenCredential(), CredentialStoreError::keychainFailure("delete", 5)}};
    const std::string text = credentialWipeReportText(report);
    // The removed names are joined by "、" in the order of the report's list.
    EXPECT_NE(text.find("文档概述的 API Key、GitHub 收藏的访问令牌"), std::string::npos) << text;
    // The check stops at the colon, so the wording of the store's error after it is free to
    // change.
    EXPECT_NE(text.find("云端同步的 HTTPS 令牌未能删除："), std::string::npos) << text;
}

}  // namespace
}  // namespace sorvane::workspace
