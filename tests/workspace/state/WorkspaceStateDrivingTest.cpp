#include "WorkspaceStateHarness.h"

#include "../sync/GitFixture.h"
#include "platform/concurrency/Clock.h"
#include "platform/concurrency/ManualClock.h"
#include "workspace/github/StarsImportError.h"
#include "workspace/github/StarsManifest.h"
#include "workspace/library/WorkspaceCredentialKeys.h"
#include "workspace/state/detail/WorkspaceLibraryKeys.h"
#include "workspace/summaries/SummaryCacheStore.h"
#include "workspace/sync/WorkspaceRepoCloner.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using test::WorkspaceStateHarness;

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::optional<std::string> secret(CredentialStore& store, const CredentialKey& key)
{
    auto loaded = store.load(key.service, key.account);
    return loaded.ok() ? loaded.value() : std::nullopt;
}

// ---- Settings and credentials ----------------------------------------------

TEST(WorkspaceStateDriving, SettersWriteTheirKeys)
{
    WorkspaceStateHarness h;
    h.start();
    auto& s = *h.state;
    auto& d = *h.defaults;
    s.setSortByDate(false);
    EXPECT_EQ(d.boolValue("Workspace.search.sortByDate"), false) << "an unchanged value is still written";
    s.setSummariesVisible(false);
    s.setPreviewVisible(false);
    EXPECT_EQ(d.boolValue("Workspace.sidebar.summariesVisible"), false);
    EXPECT_EQ(d.boolValue("Workspace.search.previewVisible"), false);

    s.setMediaIndexingEnabled(true);
    EXPECT_FALSE(d.object("Workspace.mediaIndexing.enabled")) << "already on: nothing stored";
    int captionCalls = 0;
    s.refreshCaptionBinding = [&] { ++captionCalls; };
    s.setMediaCaptionEnabled(true);
    EXPECT_EQ(d.boolValue("Workspace.mediaIndexing.captionEnabled"), true);
    EXPECT_TRUE(s.mediaCaptionEnabledUI.get());
    EXPECT_EQ(captionCalls, 1);
    s.setMediaCaptionEnabled(true);
    EXPECT_EQ(captionCalls, 1);

    s.saveSummaryEndpoint("  https://api.example.com/v1 ", "m");
    EXPECT_EQ(d.stringValue("Workspace.summary.remoteBaseURL"), "  https://api.example.com/v1 ");
    s.saveSummaryPreferences("English", 80, 50);
    EXPECT_EQ(d.stringValue("Workspace.summary.language"), "English");
    const auto configuration = WorkspaceState::summaryConfiguration(SettingsStore(h.defaults));
    EXPECT_EQ(configuration.generation.lengthRange.lower, 80);
    EXPECT_EQ(configuration.generation.lengthRange.upper, 80);
    s.setSummaryProvider(SettingsStore::SummaryProviderChoice::remoteOnly);
    EXPECT_EQ(d.stringValue("Workspace.summary.provider"), "remoteOnly");
    s.setOutboundAuthorized(true);
    EXPECT_TRUE(s.outboundAuthorization->authorized());

    s.summaryWorking.set({"a.md"});
    s.setSummaryEnabled(false);
    EXPECT_TRUE(s.summaryWorking.get().empty()) << "emptied before the cancellation ran";
    EXPECT_EQ(d.boolValue("Workspace.summary.enabled"), false);
    h.pumpUntilIdle();
    EXPECT_TRUE(h.pumpUntil([&] { return s.summaryAvailability.get().has_value(); }));
}

TEST(WorkspaceStateDriving, CredentialsSaveTrimmedRefuseBlankAndReportTheModeSwitch)
{
    WorkspaceStateHarness h;
    h.keychain->save("old-key", summaryAPIKeyCredential().service, summaryAPIKeyCredential().account);
    h.start();
    auto& s = *h.state;
    s.loadStoredSettings();
    EXPECT_TRUE(s.hasSummaryAPIKey());
    EXPECT_FALSE(s.hasSyncToken());

    struct Case {
        std::function<std::optional<std::string>(const std::string&)> save;
        CredentialKey key;
        std::string blankAnswer;
    };
    const std::vector<Case> cases = {
        {[&](const std::string& t) { return s.saveSummaryAPIKey(t); }, summaryAPIKeyCredential(), "密钥为空。"},
        {[&](const std::string& t) { return s.saveSyncToken(t); }, syncTokenCredential(), "令牌为空。"},
        {[&](const std::string& t) { return s.saveStarsToken(t); }, starsTokenCredential(), "令牌为空。"},
    };
    for (const auto& c : cases) {
        const auto before = secret(*h.keychain, c.key);
        EXPECT_EQ(c.save(" \n\t"), c.blankAnswer);
        EXPECT_EQ(secret(*h.keychain, c.key), before) << "blank input leaves the stored value";
        EXPECT_EQ(c.save("  tok-" + c.key.account + "\n"), std::nullopt);
        EXPECT_EQ(secret(*h.keychain, c.key), "tok-" + c.key.account);
    }
    EXPECT_TRUE(s.hasSummaryAPIKey() && s.hasSyncToken() && s.hasStarsToken()) << "refreshed by the saves";

    const auto report = s.setSummaryCredentialMode(SettingsStore::CredentialMode::session);
    EXPECT_EQ(report.removed.size(), 3u);
    EXPECT_EQ(h.defaults->stringValue("Workspace.summary.credentialMode"), "session");
    for (const auto& key : workspaceCredentialKeys()) EXPECT_EQ(secret(*h.keychain, key), std::nullopt);
    EXPECT_FALSE(s.hasSummaryAPIKey() || s.hasSyncToken() || s.hasStarsToken());
    EXPECT_TRUE(s.setSummaryCredentialMode(SettingsStore::CredentialMode::session).removed.empty());

    EXPECT_EQ(s.saveSyncToken("session-token"), std::nullopt);
    EXPECT_TRUE(s.hasSyncToken());
    EXPECT_EQ(secret(*h.keychain, syncTokenCredential()), std::nullopt) << "session secrets stay in memory";
    EXPECT_EQ(s.deleteSummaryAPIKey(), std::nullopt);
    s.summaryEventTask.cancel();
}

// ---- Library presentation ----------------------------------------------------

class PresentationFixture {
public:
    PresentationFixture()
    {
        writeFile(root / "a.md", "# A\n");
        writeFile(root / "b.md", "# B\n");
        harness.start();
    }

    // Opens the folder the way the chooser does and waits for its presentation.
    void choose()
    {
        state().chooseLibraryFolder();
        ASSERT_TRUE(harness.folderPicker->pending);
        auto done = std::move(harness.folderPicker->pending);
        done(root);
        ASSERT_TRUE(harness.pumpUntil([&] { return !state().usingSample.get() && state().libraryTree.get(); }));
    }

    std::string key(const std::string& prefix)
    {
        return detail::libraryKey(prefix, root.lexically_normal().string());
    }

    WorkspaceState& state() { return *harness.state; }

    sorvane::test::TempDir dir{"workspace-presentation"};
    fs::path root = dir / "lib";
    WorkspaceStateHarness harness;
};

TEST(WorkspaceStateDriving, ChoosingAFolderPresentsItWithItsOwnData)
{
    PresentationFixture f;
    // Stored data of this library: a cursor beyond the visits, an organisation
    // without collections.
    ReadingMemory memory;
    memory.recordVisit("a.md");
    memory.recordVisit("b.md");
    memory.cursor = 7;
    const std::string memoryText = memory.toJSONText();
    f.harness.defaults->setData(f.key("Workspace.reading.v1."),
                                std::vector<std::uint8_t>(memoryText.begin(), memoryText.end()));
    LibraryOrganization organization;
    const std::string organizationText = organization.toJSONText();
    f.harness.defaults->setData(f.key("Workspace.organization.v1."),
                                std::vector<std::uint8_t>(organizationText.begin(), organizationText.end()));

    const auto generation = f.state().librarySessionGeneration;
    f.choose();
    auto& s = f.state();
    ASSERT_EQ(f.harness.folderPicker->requests.size(), 1u);
    EXPECT_EQ(f.harness.folderPicker->requests[0].acceptLabel, "打开文件夹");
    EXPECT_EQ(f.harness.folderPicker->requests[0].message,
              "选择要阅读的资料文件夹。文件保留在原处；除云端同步与收藏导入外，应用只读取；概述与索引仅保存在本机应用目录。");
    EXPECT_EQ(s.librarySessionGeneration, generation + 1);
    EXPECT_EQ(s.folderName.get(), "lib");
    EXPECT_EQ(s.route.get(), WorkspaceRoute::guide);
    EXPECT_EQ(s.selectedID.get(), "a.md");
    EXPECT_EQ(s.readingMemory.get().cursor, 1);
    EXPECT_EQ(s.selectedCollectionID.get(), "");
    EXPECT_EQ(s.libraryIdentity->rootPath(), f.root.lexically_normal().string());

    // Rescans never move the session generation.
    f.harness.deliver(test::snapshotOf(f.root, {"a.md", "b.md", "c.md"}));
    EXPECT_EQ(s.librarySessionGeneration, generation + 1);

    // Choosing the same folder again forgets and reloads.
    f.choose();
    EXPECT_EQ(s.librarySessionGeneration, generation + 2);
    s.summaryEventTask.cancel();
}

TEST(WorkspaceStateDriving, RestoringReopensTheSavedFolderAtTheLastSelection)
{
    PresentationFixture f;
    auto& s = f.state();
    EXPECT_FALSE(s.restoreSession()) << "no saved folder";
    EXPECT_EQ(f.harness.defaults->boolValue("Workspace.sidebar.summariesVisible"), true) << "view options written back";
    EXPECT_TRUE(s.usingSample.get());

    f.choose();
    f.harness.defaults->setString("Workspace.library.lastSelectedRelativePath", "b.md");
    s.applyLibrarySnapshot(nullptr, {});
    ASSERT_TRUE(s.usingSample.get());
    EXPECT_TRUE(s.restoreSession());
    ASSERT_TRUE(f.harness.pumpUntil([&] { return !s.usingSample.get(); }));
    EXPECT_EQ(s.selectedID.get(), "b.md");
    EXPECT_FALSE(s.restoringSelection);
    EXPECT_FALSE(s.pendingRealPresentation);
    s.summaryEventTask.cancel();
}

TEST(WorkspaceStateDriving, UndecodableStoredDataIsKeptAside)
{
    PresentationFixture f;
    const std::string garbage = "{not json";
    for (const auto* prefix : {"Workspace.reading.v1.", "Workspace.organization.v1."}) {
        f.harness.defaults->setData(f.key(prefix), std::vector<std::uint8_t>(garbage.begin(), garbage.end()));
    }
    f.choose();
    EXPECT_EQ(f.state().selectedCollectionID.get(), "unread") << "the default organisation";
    const auto all = f.harness.defaults->dictionaryRepresentation();
    for (const auto* prefix : {"Workspace.reading.v1.", "Workspace.organization.v1."}) {
        int copies = 0;
        for (const auto& [name, value] : all.items()) {
            if (name.starts_with(f.key(prefix) + ".corrupt-")) {
                ++copies;
                EXPECT_EQ(f.harness.defaults->dataValue(name), std::vector<std::uint8_t>(garbage.begin(), garbage.end()));
            }
        }
        EXPECT_EQ(copies, 1) << prefix;
    }
}

TEST(WorkspaceStateDriving, StoredDataKeptAsideBeforeIsNotCopiedAgain)
{
    // What an earlier launch kept aside stays under its key until a save
    // replaces it; presenting the library again adds no copy of the same value.
    const nlohmann::json undecodable = {{"$data", "e25vdCBqc29u"}};  // Base64 of "{not json"
    for (const nlohmann::json& stored : {undecodable, nlohmann::json("not data")}) {
        SCOPED_TRACE(stored.dump());
        PresentationFixture f;
        for (const auto* prefix : {"Workspace.reading.v1.", "Workspace.organization.v1."}) {
            f.harness.defaults->set(f.key(prefix), stored);
            f.harness.defaults->set(f.key(prefix) + ".corrupt-20200101-000000", stored);
        }
        f.choose();
        const auto all = f.harness.defaults->dictionaryRepresentation();
        for (const auto* prefix : {"Workspace.reading.v1.", "Workspace.organization.v1."}) {
            std::vector<std::string> copies;
            for (const auto& [name, value] : all.items()) {
                if (name.starts_with(f.key(prefix) + ".corrupt-")) copies.push_back(name);
            }
            EXPECT_EQ(copies, std::vector<std::string>{f.key(prefix) + ".corrupt-20200101-000000"}) << prefix;
        }
    }
}

TEST(WorkspaceStateDriving, WhatIsStoredForANameThatIsNotUtf8ComesBackToItsFile)
{
    PresentationFixture f;
    // Stored text has U+FFFD for the bad bytes; the last two names both read
    // back as "x\uFFFD.md", so neither may take the other's notes.
    const std::string odd = "caf\xe9.md";
    const std::string twin = "x\xe9.md";
    for (const auto& id : {odd, twin, std::string("x\xea.md")}) writeFile(f.root / id, "ab\n");
    f.choose();
    auto& s = f.state();
    const std::string root = f.root.lexically_normal().string();
    for (const auto& id : {twin, odd}) {
        s.selectLibraryFile(f.harness.file(id), false);
        s.recordReadingPosition(id, root, 50, 500);
        s.beginAnnotation({.quote = "ab", .start = 0, .end = 2}, id, root);
        ASSERT_TRUE(s.annotationDraft.get());
        ASSERT_TRUE(s.saveAnnotationDraft(*s.annotationDraft.get(), root));
        s.setReadingStatus(ReadingStatus::read, id);
    }

    s.applyLibrarySnapshot(nullptr, {});
    ASSERT_TRUE(s.restoreSession());
    ASSERT_TRUE(f.harness.pumpUntil([&] { return !s.usingSample.get(); }));
    EXPECT_EQ(s.selectedID.get(), odd) << "the last selection";
    const auto& memory = s.readingMemory.get();
    EXPECT_EQ(memory.positions.count(odd), 1u);
    ASSERT_EQ(memory.annotations.size(), 2u);
    EXPECT_EQ(memory.annotations[1].fileID, odd);
    EXPECT_EQ(s.readingStatus(odd), ReadingStatus::read);
    ASSERT_EQ(memory.visits.size(), 2u) << "reopening the current visit's file adds none";
    EXPECT_EQ(memory.visits[1].fileID, odd);
    for (const auto& id : {twin, std::string("x\xea.md")}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(memory.positions.contains(id));
        EXPECT_NE(memory.annotations[0].fileID, id);
        EXPECT_EQ(s.readingStatus(id), ReadingStatus::unread);
    }
    s.summaryEventTask.cancel();
}

TEST(WorkspaceStateDriving, RenamesCarryOverToMemoryStatusAndSelection)
{
    PresentationFixture f;
    f.choose();
    auto& s = f.state();
    auto organization = s.organization.get();
    organization.readingStatus["a.md"] = ReadingStatus::reading;
    s.organization.set(organization);
    s.selectLibraryFile(f.harness.file("a.md"), false);

    // One delivery: a.md renamed twice (b2 wins), a new file at a.md's old id.
    std::vector<LibraryDiffEvent> events = {{LibraryDiffEvent::Renamed{"a.md", "b1.md"}},
                                            {LibraryDiffEvent::Renamed{"a.md", "b2.md"}}};
    auto snapshot = std::make_shared<LibrarySnapshot>(test::snapshotOf(f.root, {"b.md", "b1.md", "b2.md"}));
    s.applyLibrarySnapshot(snapshot, events);
    EXPECT_EQ(s.selectedID.get(), "b2.md");
    EXPECT_EQ(f.harness.defaults->stringValue("Workspace.library.lastSelectedRelativePath"), "b2.md");
    const auto& statuses = s.organization.get().readingStatus;
    EXPECT_FALSE(statuses.contains("a.md"));
    EXPECT_EQ(statuses.at("b1.md"), ReadingStatus::reading);
    EXPECT_EQ(statuses.at("b2.md"), ReadingStatus::reading);
    ASSERT_FALSE(s.readingMemory.get().visits.empty());
    EXPECT_EQ(s.readingMemory.get().visits.back().fileID, "b2.md");
    EXPECT_TRUE(f.harness.defaults->dataValue(f.key("Workspace.organization.v1.")));

    // A rename to an id the snapshot lacks leaves the selection; on the
    // reader the vanished file is then cleared.
    s.route.set(WorkspaceRoute::reader);
    auto without = std::make_shared<LibrarySnapshot>(test::snapshotOf(f.root, {"b.md"}));
    s.applyLibrarySnapshot(without, {{LibraryDiffEvent::Renamed{"b2.md", "gone.md"}}});
    EXPECT_EQ(s.selectedID.get(), "");
    EXPECT_FALSE(s.openDocument.get());
    s.summaryEventTask.cancel();
}

// A renamed folder takes its files' summary texts, failures, stale marks and
// work marks away from their old names in one delivery; the other files keep
// theirs.
TEST(WorkspaceStateDriving, RenamedFolderLeavesNoSummaryStateUnderTheOldNames)
{
    PresentationFixture f;
    f.choose();
    auto& s = f.state();
    f.harness.defaults->setBool("Workspace.summary.enabled", true);
    const std::map<std::string, std::string> keptTexts{{"b.md", "留下"}};
    auto texts = keptTexts;
    std::map<std::string, std::string> failures{{"b.md", "失败"}};
    std::set<std::string> stale{"b.md"};
    std::set<std::string> working{"b.md"};
    std::vector<LibraryDiffEvent> events;
    std::vector<std::string> ids{"b.md"};
    for (int i = 0; i < 300; ++i) {
        const std::string from = "old/n" + std::to_string(i) + ".md";
        const std::string to = "new/n" + std::to_string(i) + ".md";
        events.push_back({LibraryDiffEvent::Renamed{from, to}});
        ids.push_back(to);
        texts[from] = "概述";
        failures[from] = "失败";
        stale.insert(from);
        working.insert(from);
    }
    s.summaryTexts.set(texts);
    s.summaryFailureTexts.set(failures);
    s.staleSummaries.set(stale);
    s.summaryWorking.set(working);

    s.applyLibrarySnapshot(std::make_shared<LibrarySnapshot>(test::snapshotOf(f.root, ids)), events);
    EXPECT_EQ(s.summaryTexts.get(), keptTexts);
    EXPECT_EQ(s.summaryFailureTexts.get(), (std::map<std::string, std::string>{{"b.md", "失败"}}));
    EXPECT_EQ(s.staleSummaries.get(), (std::set<std::string>{"b.md"}));
    EXPECT_EQ(s.summaryWorking.get(), (std::set<std::string>{"b.md"}));
    s.summaryEventTask.cancel();
}

TEST(WorkspaceStateDriving, ANilSnapshotReturnsToTheSampleAndClosesTheConflictSheet)
{
    PresentationFixture f;
    f.choose();
    auto& s = f.state();
    std::vector<std::optional<WorkspaceSheet>> sheets;
    s.onSheet = [&](std::optional<WorkspaceSheet> sheet) { sheets.push_back(sheet); };
    s.sheet.set(WorkspaceSheet::conflict);
    const auto generation = s.librarySessionGeneration;
    s.applyLibrarySnapshot(nullptr, {});
    EXPECT_TRUE(s.usingSample.get());
    EXPECT_EQ(s.folderName.get(), "vesk-markdowns");
    EXPECT_EQ(s.route.get(), WorkspaceRoute::welcome);
    EXPECT_EQ(s.librarySessionGeneration, generation + 1);
    EXPECT_EQ(s.sheet.get(), std::nullopt);
    EXPECT_EQ(sheets, (std::vector<std::optional<WorkspaceSheet>>{std::nullopt}));
    EXPECT_EQ(s.libraryIdentity->rootPath(), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<sync_ui::Disabled>(s.syncUI.get()));
}

// ---- Summary driving ---------------------------------------------------------

TEST(WorkspaceStateDriving, SummaryEventsChangeOnlyTheCurrentLibrarysState)
{
    PresentationFixture f;
    f.choose();
    auto& s = f.state();
    const std::string root = *s.libraryIdentity->rootPath();
    s.selectLibraryFile(f.harness.file("a.md"), false);
    ASSERT_TRUE(f.harness.pumpUntil([&] { return !s.isLoadingDocument.get(); }));
    const auto summary = [&](std::string library, std::string path, std::string text) {
        DocumentSummary made;
        made.libraryID = std::move(library);
        made.relativePath = std::move(path);
        made.text = std::move(text);
        return made;
    };
    using E = SummaryProgressEvent;
    struct Step {
        const char* name;
        SummaryProgressEvent event;
        std::set<std::string> working;
        std::map<std::string, std::string> failures;
        std::string openSummary;
    };
    const std::vector<Step> steps = {
        {"queued", {E::Queued{{root, "a.md"}}}, {"a.md"}, {}, ""},
        {"another library", {E::Completed{{"/elsewhere", "a.md"}, summary("/elsewhere", "a.md", "x")}}, {"a.md"}, {}, ""},
        {"failed", {E::Failed{{root, "a.md"}, SummaryFailure{SummaryFailureCode::contentUnavailable, "boom"}}},
         {},
         {{"a.md", "boom"}},
         ""},
        {"unavailable", {E::Unavailable{{root, "b.md"}, SummaryUnavailableReason::remoteMissingAPIKey}},
         {},
         {{"a.md", "boom"}, {"b.md", "尚未保存 API 密钥。"}},
         ""},
        {"completed", {E::Completed{{root, "a.md"}, summary(root, "a.md", "概述")}}, {}, {{"b.md", "尚未保存 API 密钥。"}},
         "概述"},
        {"stale keeps the text", {E::MarkedStale{{root, "a.md"}, summary(root, "a.md", "概述")}}, {},
         {{"b.md", "尚未保存 API 密钥。"}}, "概述"},
        {"queued again", {E::Queued{{root, "a.md"}}}, {"a.md"}, {{"b.md", "尚未保存 API 密钥。"}}, "概述"},
        {"found up to date", {E::UpToDate{{root, "a.md"}}}, {}, {{"b.md", "尚未保存 API 密钥。"}}, "概述"},
    };
    for (const auto& step : steps) {
        s.applySummaryEvent(step.event);
        EXPECT_EQ(s.summaryWorking.get(), step.working) << step.name;
        EXPECT_EQ(s.summaryFailureTexts.get(), step.failures) << step.name;
        ASSERT_TRUE(s.openDocument.get()) << step.name;
        EXPECT_EQ(s.openDocument.get()->summary, step.openSummary) << step.name;
    }
    EXPECT_EQ(s.staleSummaries.get(), (std::set<std::string>{"a.md"}));
    EXPECT_EQ(s.summaryTexts.get().at("a.md"), "概述");

    s.regenerateOpenDocumentSummary();
    EXPECT_EQ(s.notice.get(), "概述未启用。可在「设置 · 文档概述」开启。");
    s.summaryEventTask.cancel();
}

// A burst of events taken together leaves the same marks, texts and open
// summary as the same events taken one by one, whatever their mix.
TEST(WorkspaceStateDriving, ABurstOfSummaryEventsEndsAsTheEventsOneByOne)
{
    PresentationFixture f;
    f.choose();
    auto& s = f.state();
    const std::string root = *s.libraryIdentity->rootPath();
    s.selectLibraryFile(f.harness.file("a.md"), false);
    ASSERT_TRUE(f.harness.pumpUntil([&] { return !s.isLoadingDocument.get(); }));
    const auto summary = [&](std::string path, std::string text) {
        DocumentSummary made;
        made.libraryID = root;
        made.relativePath = std::move(path);
        made.text = std::move(text);
        return made;
    };
    using E = SummaryProgressEvent;
    const SummaryFailure boom{SummaryFailureCode::contentUnavailable, "boom"};
    struct Case {
        const char* name;
        std::vector<SummaryProgressEvent> events;
    };
    const std::vector<Case> cases = {
        {"queued and started", {{E::Queued{{root, "a.md"}}}, {E::Started{{root, "a.md"}}}, {E::Queued{{root, "b.md"}}}}},
        {"completed after failing",
         {{E::Queued{{root, "a.md"}}}, {E::Failed{{root, "a.md"}, boom}}, {E::Queued{{root, "a.md"}}},
          {E::Completed{{root, "a.md"}, summary("a.md", "新概述")}}}},
        {"failed after completing",
         {{E::Completed{{root, "a.md"}, summary("a.md", "概述")}}, {E::MarkedStale{{root, "a.md"}, summary("a.md", "概述")}},
          {E::Queued{{root, "a.md"}}}, {E::Failed{{root, "a.md"}, boom}}}},
        {"unavailable, cancelled, up to date",
         {{E::Queued{{root, "a.md"}}}, {E::Queued{{root, "b.md"}}}, {E::Unavailable{{root, "b.md"}, SummaryUnavailableReason::remoteNotConfigured}},
          {E::Cancelled{{root, "a.md"}}}, {E::Queued{{root, "c.md"}}}, {E::UpToDate{{root, "c.md"}}}}},
        {"another library and a library change",
         {{E::ActiveLibraryChanged{root}}, {E::Completed{{"/elsewhere", "a.md"}, summary("a.md", "x")}},
          {E::Queued{{"/elsewhere", "b.md"}}}, {E::Completed{{root, "b.md"}, summary("b.md", "乙")}}}},
    };
    const auto reset = [&] {
        s.summaryWorking.set({"b.md"});
        s.summaryFailureTexts.set({{"a.md", "旧的失败"}});
        s.summaryTexts.set({{"a.md", "旧概述"}});
        s.staleSummaries.set({"a.md"});
        s.refreshOpenDocumentSummary();
    };
    for (const auto& c : cases) {
        reset();
        for (const auto& event : c.events) s.applySummaryEvent(event);
        const auto working = s.summaryWorking.get();
        const auto failures = s.summaryFailureTexts.get();
        const auto texts = s.summaryTexts.get();
        const auto stale = s.staleSummaries.get();
        const auto open = s.openDocument.get()->summary;

        reset();
        s.applySummaryEvents(c.events);
        EXPECT_EQ(s.summaryWorking.get(), working) << c.name;
        EXPECT_EQ(s.summaryFailureTexts.get(), failures) << c.name;
        EXPECT_EQ(s.summaryTexts.get(), texts) << c.name;
        EXPECT_EQ(s.staleSummaries.get(), stale) << c.name;
        EXPECT_EQ(s.openDocument.get()->summary, open) << c.name;
    }
    s.summaryEventTask.cancel();
}

// Each progress query reads every cached summary of the library, so a burst
// of events taken together is answered with one query, made after the last
// event of the burst, whatever the number of events in it.
TEST(WorkspaceStateDriving, ABurstOfSummaryEventsAsksForTheProgressOnce)
{
    // The service runs only when the test runs its context, so its events
    // wait in the stream and its answers wait for the next turn.
    asio::io_context serviceLoop;
    WorkspaceStateHarness h;
    h.start();
    auto& s = *h.state;
    SummaryService::Dependencies services;
    services.cache = std::make_shared<SummaryCacheStore>(std::nullopt, serviceLoop.get_executor());
    services.credentialStore = h.keychain;
    services.configuration = [] { return SummaryServiceConfiguration{}; };
    services.clock = [] { return SummaryTimestamp::now(); };
    s.summaries = std::make_shared<SummaryService>(std::move(services), serviceLoop.get_executor());
    const std::string root = (h.home.path() / "lib").string();
    s.libraryIdentity->set(root);
    s.loadStoredSettings();
    h.pumpUntilIdle();

    int answers = 0;
    s.summaryLibraryProgress.changed().connect([&] { ++answers; });
    const auto settle = [&] {
        for (int turn = 0; turn < 1000; ++turn) {
            const auto ran = h.main.runUntilIdle();
            serviceLoop.restart();
            if (ran == 0 && serviceLoop.poll() == 0) return;
        }
        ADD_FAILURE() << "the state and its service kept each other busy";
    };
    const auto burst = [&](int events) {
        auto emit = [](std::shared_ptr<SummaryService> service, std::string root, int events) -> asio::awaitable<void> {
            for (int event = 0; event < events; ++event) co_await service->setActiveLibrary(root);
        };
        asio::co_spawn(serviceLoop, emit(s.summaries, root, events), asio::detached);
        serviceLoop.restart();
        serviceLoop.run();
    };

    for (const int events : {1, 2, 40}) {
        answers = 0;
        burst(events);
        settle();
        EXPECT_EQ(answers, 1) << events << " events";
        EXPECT_EQ(s.summaryLibraryProgress.get(), SummaryLibraryProgress{}) << events << " events";
    }
    // Events that come while the query is on its way are answered by a
    // query of their own, asked after them.
    answers = 0;
    burst(3);
    h.main.runUntilIdle();
    burst(2);
    settle();
    EXPECT_EQ(answers, 2);
    s.summaryEventTask.cancel();
    settle();
}

// ---- Sync with real git ------------------------------------------------------

class GitLibrary {
public:
    GitLibrary()
    {
        test::isolateGitConfiguration();
        test::fixtureGit(dir.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
        test::fixtureGit(dir.path(), {"clone", "-q", remote(), "work"});
        test::fixtureGit(dir.path(), {"clone", "-q", remote(), "other"});
        writeFile(work() / "a.md", "one\n");
        test::fixtureGit(work(), {"add", "a.md"});
        test::fixtureGit(work(), {"commit", "-q", "-m", "first"});
        test::fixtureGit(work(), {"push", "-q", "origin", "main"});
        test::fixtureGit(other(), {"pull", "-q", "origin", "main"});
    }

    std::string remote() const { return "file://" + (dir.path() / "remote.git").string(); }
    fs::path work() const { return dir.path() / "work"; }
    fs::path other() const { return dir.path() / "other"; }

    void commitIn(const fs::path& repo, const std::string& file, const std::string& text)
    {
        writeFile(repo / file, text);
        test::fixtureGit(repo, {"add", file});
        test::fixtureGit(repo, {"commit", "-q", "-m", "change " + file});
    }

    // The sync state as git itself reports it.
    std::string porcelain() const { return test::fixtureGit(work(), {"status", "--porcelain=v2", "--branch"}); }

    sorvane::test::TempDir dir{"workspace-git"};
};

std::string idleText(const SyncUIState& state)
{
    if (const auto* idle = std::get_if<sync_ui::Idle>(&state)) return idle->status;
    if (const auto* failed = std::get_if<sync_ui::Failed>(&state)) return "failed: " + failed->message;
    if (const auto* unavailable = std::get_if<sync_ui::Unavailable>(&state)) return "unavailable: " + unavailable->reason;
    return "other";
}

TEST(WorkspaceStateDriving, StatusLineMatchesGit)
{
    GitLibrary git;
    WorkspaceStateHarness h;
    h.start();
    h.openLibrary(git.work());
    auto& s = *h.state;
    ASSERT_TRUE(s.syncService);

    git.commitIn(git.work(), "mine.md", "mine\n");
    for (int i = 0; i < 3; ++i) git.commitIn(git.other(), "theirs.md", "theirs " + std::to_string(i) + "\n");
    test::fixtureGit(git.other(), {"push", "-q", "origin", "main"});
    test::fixtureGit(git.work(), {"fetch", "-q", "origin"});
    ASSERT_NE(git.porcelain().find("# branch.ab +1 -3"), std::string::npos);
    s.refreshSyncStatus();
    EXPECT_TRUE(h.pumpUntil([&] { return idleText(s.syncUI.get()) == "领先远端 1，落后远端 3"; }))
        << idleText(s.syncUI.get());

    // A conflicting merge: unmerged paths, then resolved but not concluded.
    git.commitIn(git.work(), "theirs.md", "mine instead\n");
    // git answers a conflicting merge with a failing exit status.
    const std::string merge = "git -C '" + git.work().string() +
                              "' -c user.name=T -c user.email=t@example.com merge -q origin/main --no-edit "
                              ">/dev/null 2>&1";
    EXPECT_NE(std::system(merge.c_str()), 0);
    ASSERT_NE(git.porcelain().find("\nu "), std::string::npos);
    s.refreshSyncStatus();
    EXPECT_TRUE(h.pumpUntil([&] { return idleText(s.syncUI.get()) == "有未解决的合并冲突"; }))
        << idleText(s.syncUI.get());
    writeFile(git.work() / "theirs.md", "resolved\n");
    test::fixtureGit(git.work(), {"add", "theirs.md"});
    ASSERT_EQ(git.porcelain().find("\nu "), std::string::npos);
    s.refreshSyncStatus();
    EXPECT_TRUE(h.pumpUntil([&] { return idleText(s.syncUI.get()) == "合并待完成"; })) << idleText(s.syncUI.get());
}

TEST(WorkspaceStateDriving, SyncNowCompletesAndAConflictOpensTheSheetOnce)
{
    GitLibrary git;
    WorkspaceStateHarness h;
    h.start();
    h.openLibrary(git.work());
    auto& s = *h.state;
    int sheetCalls = 0;
    s.onSheet = [&](std::optional<WorkspaceSheet> sheet) { sheetCalls += sheet == WorkspaceSheet::conflict; };
    s.saveSyncSettings(git.remote(), "Tester", "tester@example.com");
    s.setSyncEnabled(true);
    git.commitIn(git.other(), "b.md", "from other\n");
    test::fixtureGit(git.other(), {"push", "-q", "origin", "main"});
    writeFile(git.work() / "c.md", "local\n");
    s.syncNow();
    EXPECT_TRUE(h.pumpUntil([&] { return idleText(s.syncUI.get()).starts_with("同步完成："); }))
        << idleText(s.syncUI.get());
    EXPECT_TRUE(fs::exists(git.work() / "b.md"));
    EXPECT_EQ(test::fixtureGit(git.work(), {"rev-parse", "HEAD"}), test::fixtureGit(git.work(), {"rev-parse", "origin/main"}));

    // Both sides change one line: the run pauses for the user.
    test::fixtureGit(git.other(), {"pull", "-q", "origin", "main"});
    git.commitIn(git.other(), "a.md", "other side\n");
    test::fixtureGit(git.other(), {"push", "-q", "origin", "main"});
    writeFile(git.work() / "a.md", "this side\n");
    s.syncNow();
    EXPECT_TRUE(h.pumpUntil([&] { return s.syncPause().has_value(); })) << idleText(s.syncUI.get());
    h.pumpUntilIdle();
    EXPECT_EQ(s.sheet.get(), WorkspaceSheet::conflict);
    EXPECT_EQ(sheetCalls, 1) << "the paused event and the paused result open the sheet once";
    s.copySyncAgentTask();
    ASSERT_EQ(h.pasteboard->texts.size(), 1u);
    EXPECT_EQ(h.pasteboard->texts[0], s.syncPause()->agentPrompt);
}

TEST(WorkspaceStateDriving, PasswordInARemoteNeverReachesSettingsOrGit)
{
    GitLibrary git;
    WorkspaceStateHarness h;
    h.start();
    h.openLibrary(git.work());
    auto& s = *h.state;
    // The address is kept, without its password.
    const std::pair<const char*, const char*> typedAndKept[] = {
        {"https://me:hunter2@example.com/notes.git", "https://me@example.com/notes.git"},
        {"https://me:hunter2@dev.example.com/My Team/_git/notes", "https://me@dev.example.com/My Team/_git/notes"},
        {" ssh://git:hunter2@example.com:2222/notes.git\n", "ssh://git@example.com:2222/notes.git"},
        {"https://:hunter2@example.com/notes.git?x=1", "https://example.com/notes.git?x=1"},
    };
    for (const auto& [remote, kept] : typedAndKept) {
        s.saveSyncSettings(remote, "T", "t@example.com");
        EXPECT_EQ(h.defaults->dictionaryRepresentation().dump().find("hunter2"), std::string::npos) << remote;
        EXPECT_EQ(s.makeSyncConfiguration(git.work()).remoteURL, kept) << remote;
    }
    // Kept as the remote the user chose, which the run then refuses to add.
    s.saveSyncSettings("ext::sh -c id", "T", "t@example.com");
    EXPECT_EQ(s.makeSyncConfiguration(git.work()).remoteURL, "ext::sh -c id");
    s.saveSyncSettings(" https://example.com/notes.git\n", " \t", "t@example.com");
    const auto configuration = s.makeSyncConfiguration(git.work());
    EXPECT_EQ(configuration.remoteURL, "https://example.com/notes.git");
    EXPECT_FALSE(configuration.identity.has_value()) << "a name of blanks gives no identity";
}

TEST(WorkspaceStateDriving, AnAddressSyncCannotUseIsNeverSwappedForTheFoldersOwnOrigin)
{
    // The library already has an "origin" of its own; the address typed for
    // sync names another remote, in a form sync does not take.
    for (const char* typed : {"github.com/me/private-notes.git", "~/backup/notes.git",
                              "htps://example.com/me/notes.git", "ext::sh -c id",
                              "https://me:hunter2@example.com/me/private-notes.git"}) {
        GitLibrary git;
        WorkspaceStateHarness h;
        h.start();
        h.openLibrary(git.work());
        auto& s = *h.state;
        s.saveSyncSettings(typed, "Tester", "tester@example.com");
        s.setSyncEnabled(true);
        ASSERT_TRUE(h.pumpUntil([&] { return !s.syncStatusTask.isRunning(); }));
        const auto remoteBefore = test::fixtureGit(git.work(), {"rev-parse", "origin/main"});
        writeFile(git.work() / "private.md", "mine only\n");
        const auto before = s.syncTerminalGeneration;
        s.syncNow();
        EXPECT_TRUE(h.pumpUntil([&] { return s.syncTerminalGeneration == before + 1; })) << typed;
        EXPECT_TRUE(std::holds_alternative<sync_ui::Failed>(s.syncUI.get())) << typed << ": " << idleText(s.syncUI.get());
        EXPECT_EQ(test::fixtureGit(git.dir.path() / "remote.git", {"rev-parse", "main"}), remoteBefore)
            << typed << ": nothing reaches the folder's own remote";
        EXPECT_EQ(test::fixtureGit(git.work(), {"remote", "get-url", "origin"}), git.remote() + "\n") << typed;
        EXPECT_EQ(test::fixtureGit(git.work(), {"remote"}), "origin\n") << typed;
    }
}

TEST(WorkspaceStateDriving, AutomaticSyncEveryFiveMinutesOnTheStatesClock)
{
    struct Case {
        const char* name;
        bool automatic;
        bool cancelInSleep;
        std::int64_t syncsAfter300;
        bool continuousClock;  // the state is given a clock of its own for the loop
    };
    const std::vector<Case> cases = {
        {"on", true, false, 1, false},
        {"cancelled while asleep", true, true, 0, false},
        {"setting off", false, false, 0, false},
        {"on a continuous clock", true, false, 1, true},
    };
    for (const auto& c : cases) {
        GitLibrary git;
        WorkspaceStateHarness h;
        h.defaults->setBool("Workspace.sync.enabled", true);
        h.defaults->setBool("Workspace.sync.automatic", true);
        auto continuous = std::make_shared<concurrency::ManualClock>();
        if (c.continuousClock) h.dependencies.continuousClock = continuous;
        h.start();
        h.openLibrary(git.work());
        auto& s = *h.state;
        ASSERT_TRUE(h.pumpUntil([&] { return !s.syncStatusTask.isRunning(); }));
        h.defaults->setBool("Workspace.sync.automatic", c.automatic);
        if (c.cancelInSleep) s.autoSyncTask.cancel();
        const auto before = s.syncTerminalGeneration;
        const auto advance = [&](std::chrono::seconds by) {
            if (c.continuousClock) {
                // The main loop's clock no longer counts for the loop.
                h.main.advance(std::chrono::seconds(600));
                continuous->advance(by);
                h.pumpUntilIdle();
            } else {
                h.main.advance(by);
            }
        };
        advance(std::chrono::seconds(299));
        EXPECT_FALSE(std::holds_alternative<sync_ui::Running>(s.syncUI.get())) << c.name;
        EXPECT_EQ(s.syncTerminalGeneration, before) << c.name;
        advance(std::chrono::seconds(1));
        if (c.syncsAfter300 > 0) {
            EXPECT_TRUE(h.pumpUntil([&] { return s.syncTerminalGeneration == before + c.syncsAfter300; })) << c.name;
        } else {
            h.pumpUntilIdle();
            EXPECT_EQ(s.syncTerminalGeneration, before) << c.name;
            EXPECT_FALSE(s.autoSyncTask.isRunning()) << c.name;
        }
        s.autoSyncTask.cancel();
    }
}

// ---- Clone -------------------------------------------------------------------

TEST(WorkspaceStateDriving, CloneOpensTheClonedFolderOrTellsWhy)
{
    GitLibrary git;
    struct Case {
        const char* name;
        std::string address;
        std::function<fs::path(const fs::path&)> target;
        std::optional<std::string> noticePrefix;
    };
    const std::vector<Case> cases = {
        {"blank", " \n", [](const fs::path& d) { return d / "a"; }, "请先填写远端仓库地址。"},
        {"ext transport", "ext::sh -c id", [](const fs::path& d) { return d / "b"; }, "远端地址无效。"},
        {"option", "--upload-pack=touch x", [](const fs::path& d) { return d / "c"; }, "远端地址无效。"},
        {"bare word", "notes", [](const fs::path& d) { return d / "d"; }, "远端地址无效。"},
        {"non-empty target", git.remote(),
         [](const fs::path& d) {
             writeFile(d / "full" / "z.txt", "z");
             writeFile(d / "full" / "a.txt", "a");
             return d / "full";
         },
         "克隆失败：目标文件夹不为空（a.txt、z.txt），未覆盖任何内容：" + (git.dir.path() / "full").string()},
        {"file as target", git.remote(),
         [](const fs::path& d) {
             writeFile(d / "plain", "x");
             return d / "plain";
         },
         "克隆失败：目标位置不是文件夹：" + (git.dir.path() / "plain").string()},
        {"success", git.remote(), [](const fs::path& d) { return d / "restored"; }, std::nullopt},
    };
    for (const auto& c : cases) {
        WorkspaceStateHarness h;
        std::vector<std::shared_ptr<SyncCredentialProviding>> handed;
        h.start();
        auto& s = *h.state;
        s.cloneExecutor = [&handed](std::string remote, fs::path target,
                                    std::shared_ptr<SyncCredentialProviding> credentials) {
            handed.push_back(credentials);
            return WorkspaceRepoCloner::clone(std::move(remote), std::move(target), credentials, 300);
        };
        s.sheet.set(WorkspaceSheet::restore);
        const fs::path target = c.target(git.dir.path());
        s.cloneRemote(c.address, target);
        ASSERT_TRUE(h.pumpUntil([&] { return !s.isCloning.get() && !s.cloneTask.isRunning(); })) << c.name;
        if (c.noticePrefix) {
            EXPECT_EQ(s.notice.get(), c.noticePrefix) << c.name;
            EXPECT_EQ(s.sheet.get(), WorkspaceSheet::restore) << c.name;
            continue;
        }
        ASSERT_TRUE(h.pumpUntil([&] { return !s.usingSample.get() && s.libraryTree.get(); })) << c.name;
        EXPECT_EQ(s.route.get(), WorkspaceRoute::guide);
        EXPECT_EQ(s.sheet.get(), std::nullopt);
        EXPECT_EQ(s.libraryTree.get()->root, target);
        EXPECT_TRUE(fs::exists(target / "a.md"));
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0], nullptr) << "no sync remote is set: the clone gets no credentials";
        s.summaryEventTask.cancel();
    }
}

TEST(WorkspaceStateDriving, OnlyTheSyncRemotesHostGetsTheToken)
{
    WorkspaceStateHarness h;
    h.defaults->setString("Workspace.sync.remoteURL", "https://git.example.com/me/notes.git");
    h.start();
    auto& s = *h.state;
    std::vector<bool> withCredentials;
    s.cloneExecutor = [&](std::string, fs::path target,
                          std::shared_ptr<SyncCredentialProviding> credentials) -> asio::awaitable<fs::path> {
        withCredentials.push_back(credentials != nullptr);
        co_return target;
    };
    sorvane::test::TempDir dir("clone-hosts");
    s.cloneRemote("https://evil.example.net/me/notes.git", dir / "x");
    ASSERT_TRUE(h.pumpUntil([&] { return !s.cloneTask.isRunning(); }));
    s.cloneRemote("https://git.example.com/me/notes.git", dir / "y");
    ASSERT_TRUE(h.pumpUntil([&] { return !s.cloneTask.isRunning(); }));
    EXPECT_EQ(withCredentials, (std::vector<bool>{false, true}));
    h.pumpUntilIdle();
}

TEST(WorkspaceStateDriving, ASupersededCloneLeavesIsCloningToTheNewer)
{
    WorkspaceStateHarness h;
    h.start();
    auto& s = *h.state;
    sorvane::test::TempDir dir("clone-superseded");
    int started = 0;
    bool firstHeldFolder = false;
    // Each clone sleeps on the state's clock; the first holds its folder until it ends.
    s.cloneExecutor = [&](std::string, fs::path target, std::shared_ptr<SyncCredentialProviding>) {
        return [](WorkspaceStateHarness* h, fs::path target, int index, bool* held) -> asio::awaitable<fs::path> {
            if (index == 0) *held = true;
            try {
                co_await concurrency::sleepFor(h->main.clock(), std::chrono::seconds(10));
            } catch (...) {
                if (index == 0) *held = false;
                throw;
            }
            if (index == 0) *held = false;
            if (index == 1 && *held) throw std::runtime_error("the folder is still in use");
            co_return target;
        }(&h, target, started++, &firstHeldFolder);
    };
    s.cloneRemote("https://example.com/one.git", dir / "one");
    h.pumpUntilIdle();
    s.cloneRemote("https://example.com/two.git", dir / "two");
    h.pumpUntilIdle();
    EXPECT_TRUE(s.isCloning.get()) << "the cancelled clone's end leaves the flag to the running one";
    EXPECT_EQ(s.notice.get(), "已取消克隆。");
    fs::create_directories(dir / "two");
    h.main.advance(std::chrono::seconds(10));
    ASSERT_TRUE(h.pumpUntil([&] { return !s.isCloning.get(); }));
    EXPECT_EQ(s.notice.get(), "已取消克隆。") << "the second clone succeeded without a failure notice";
    ASSERT_TRUE(h.pumpUntil([&] { return s.libraryTree.get() != nullptr; }));
    EXPECT_EQ(s.libraryTree.get()->root, dir / "two");
    s.summaryEventTask.cancel();
}

// ---- Stars import ------------------------------------------------------------

TEST(WorkspaceStateDriving, StarsImportProgressCancelAndRunAgain)
{
    WorkspaceStateHarness h;
    bool lockHeld = false;
    int runs = 0;
    std::vector<GitHubStarsImportService::Progress> progress;
    h.dependencies.makeStarsImport = [&](StarsImportConfiguration configuration, std::shared_ptr<StarsTokenProvider>,
                                         GitHubStarsImportService::Progress report) {
        EXPECT_EQ(configuration.perPage, 100);
        progress.push_back(report);
        return WorkspaceStateDependencies::StarsImportRun(
            [&](std::string username) -> asio::awaitable<StarsImportReport> {
                ++runs;
                if (lockHeld) throw StarsImportFailure(StarsImportError::alreadyRunning());
                lockHeld = true;
                StarsImportReport report;
                report.username = username;
                try {
                    co_await concurrency::sleepFor(h.main.clock(), std::chrono::seconds(5));
                } catch (...) {
                    lockHeld = false;
                    throw;
                }
                lockHeld = false;
                report.totalStars = 2;
                report.imported = 2;
                co_return report;
            });
    };
    h.start();
    auto& s = *h.state;
    sorvane::test::TempDir dir("stars");

    s.startStarsImport("bad--name", dir.path());
    EXPECT_TRUE(std::holds_alternative<StarsRunState::Failed>(s.starsRun.get().value));
    EXPECT_FALSE(h.defaults->stringValue("Workspace.stars.username"));

    s.startStarsImport("  octo-cat\n", dir.path());
    EXPECT_EQ(h.defaults->stringValue("Workspace.stars.username"), "octo-cat");
    EXPECT_EQ(h.defaults->stringValue("Workspace.stars.destination"), dir.path().string());
    h.pumpUntilIdle();
    progress.back()({StarsImportEvent::PageFetched{1, 30, 30}});
    progress.back()({StarsImportEvent::RateLimitWaiting{12.5, "wait"}});
    progress.back()({StarsImportEvent::PageFetched{2, 0, 10}});
    progress.back()({StarsImportEvent::ItemCompleted{3, 31, "o/r", {}}});
    h.pumpUntilIdle();
    const auto* running = std::get_if<StarsRunState::Running>(&s.starsRun.get().value);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->progress, (StarsRunProgress{2, 3, 31, 12.5}));

    s.cancelStarsImport(false);
    EXPECT_TRUE(std::holds_alternative<StarsRunState::Idle>(s.starsRun.get().value));
    EXPECT_EQ(s.notice.get(), "已取消导入。已完成的文件保留。");
    progress.back()({StarsImportEvent::PageFetched{9, 9, 99}});
    // Importing again right away waits for the cancelled run to let go.
    s.updateStars();
    h.pumpUntilIdle();
    h.main.advance(std::chrono::seconds(5));
    ASSERT_TRUE(h.pumpUntil([&] { return std::holds_alternative<StarsRunState::Finished>(s.starsRun.get().value); }));
    EXPECT_EQ(std::get<StarsRunState::Finished>(s.starsRun.get().value).summary.imported, 2);
    EXPECT_EQ(runs, 2);

    h.defaults->remove("Workspace.stars.destination");
    std::vector<WorkspaceSettingsPane> opened;
    s.onSettings = [&](WorkspaceSettingsPane pane) { opened.push_back(pane); };
    s.updateStars();
    EXPECT_EQ(opened, (std::vector<WorkspaceSettingsPane>{WorkspaceSettingsPane::stars}));
}


TEST(WorkspaceStateDriving, AReplacedStarsRunsLateReportsLeaveTheNewRunShown)
{
    WorkspaceStateHarness h;
    std::vector<GitHubStarsImportService::Progress> progress;
    h.dependencies.makeStarsImport = [&](StarsImportConfiguration, std::shared_ptr<StarsTokenProvider>,
                                         GitHubStarsImportService::Progress report) {
        progress.push_back(report);
        return WorkspaceStateDependencies::StarsImportRun([&](std::string username) -> asio::awaitable<StarsImportReport> {
            // Like the import service cancelled between repositories: a report, not an error.
            StarsImportReport report;
            report.username = username;
            try {
                co_await concurrency::sleepFor(h.main.clock(), std::chrono::seconds(5));
                report.imported = 2;
            } catch (...) {
                report.cancelled = true;
            }
            co_return report;
        });
    };
    h.start();
    auto& s = *h.state;
    sorvane::test::TempDir dir("stars");

    s.startStarsImport("octo", dir.path());
    h.pumpUntilIdle();
    s.startStarsImport("octo", dir.path());
    h.pumpUntilIdle();
    ASSERT_TRUE(std::holds_alternative<StarsRunState::Running>(s.starsRun.get().value))
        << "the replaced run's report does not end the running one";
    progress.back()({StarsImportEvent::PageFetched{1, 3, 3}});
    // A step the replaced run reports late does not show as the new run's.
    progress.front()({StarsImportEvent::PageFetched{7, 9, 9}});
    h.pumpUntilIdle();
    const auto* running = std::get_if<StarsRunState::Running>(&s.starsRun.get().value);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->progress.pagesFetched, 1);
    EXPECT_EQ(running->progress.totalItems, 3);

    h.main.advance(std::chrono::seconds(5));
    ASSERT_TRUE(h.pumpUntil([&] { return std::holds_alternative<StarsRunState::Finished>(s.starsRun.get().value); }));
    const auto& summary = std::get<StarsRunState::Finished>(s.starsRun.get().value).summary;
    EXPECT_EQ(summary.imported, 2);
    EXPECT_FALSE(summary.cancelled);

    // A run cancelled by the user still ends in its cancelled report.
    s.startStarsImport("octo", dir.path());
    h.pumpUntilIdle();
    s.cancelStarsImport(true);
    ASSERT_TRUE(h.pumpUntil([&] { return std::holds_alternative<StarsRunState::Finished>(s.starsRun.get().value); }));
    EXPECT_TRUE(std::get<StarsRunState::Finished>(s.starsRun.get().value).summary.cancelled);
}

TEST(WorkspaceStateDriving, StarredRepositoryPageFromManifestOrNoteHeader)
{
    PresentationFixture f;
    const fs::path stars = f.root / "GitHub Stars";
    writeFile(stars / "r.md", "# r\n- GitHub：https://github.com/from/header\n---\n");
    f.harness.defaults->setString("Workspace.stars.username", "octo");
    f.choose();
    auto& s = f.state();
    ASSERT_TRUE(f.harness.pumpUntil([&] { return s.libraryTree.get()->filesByID.contains("GitHub Stars/r.md"); }));
    const StarsManifestStore store(StarsImportConfiguration::defaultManifestDirectory(), "octo", stars);

    struct Case {
        const char* name;
        std::optional<std::string> fullName;  // none: a manifest of schema version 2
        std::optional<std::string> page;
    };
    const std::vector<Case> cases = {
        {"manifest", "owner/name", "https://github.com/owner/name"},
        {"three parts go to the header", "a/b/c", "https://github.com/from/header"},
        {"a space goes to the header", "own er/name", "https://github.com/from/header"},
        {"a rejected page tries nothing else", "../name", std::nullopt},
        {"another schema is set aside", std::nullopt, "https://github.com/from/header"},
    };
    for (const auto& c : cases) {
        StarsManifest manifest("octo");
        StarsManifestItem item;
        item.repoID = 7;
        item.fullName = c.fullName.value_or("owner/name");
        item.fileName = "r.md";
        manifest.upsert(item);
        if (c.fullName) {
            store.save(manifest);
        } else {
            manifest.schemaVersion = 2;
            std::ofstream(store.fileURL()) << encodeStarsManifest(manifest);
        }
        std::optional<std::optional<std::string>> page;
        auto lookup = [](std::shared_ptr<WorkspaceState> state,
                         std::optional<std::optional<std::string>>* out) -> asio::awaitable<void> {
            *out = co_await state->openStarredRepository("GitHub Stars/r.md");
        };
        concurrency::spawnTask(f.harness.main.executor(), lookup(f.harness.state, &page),
                               [](concurrency::TaskOutcome<void>) {});
        ASSERT_TRUE(f.harness.pumpUntil([&] { return page.has_value(); })) << c.name;
        EXPECT_EQ(*page, c.page) << c.name;
        if (!c.fullName) EXPECT_FALSE(fs::exists(store.fileURL())) << "set aside";
    }
    s.summaryEventTask.cancel();
}

}  // namespace
}  // namespace sorvane::workspace
