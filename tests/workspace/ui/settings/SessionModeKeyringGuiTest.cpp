/*
 * Checks that switching the token row to session-only storage removes secrets from the keyring
 * only after the user agrees. The single test saves three secrets through the workspace state,
 * opens the question from the row, cancels it, then opens it again and accepts. After each answer
 * a separate process looks the secrets up, so the result does not rest on the state's own view of
 * what it stored.
 */
#include "SettingsPaneFixture.h"

#include "workspace/ui/settings/SettingsPanes.h"

#include "workspace/library/KeychainCredentialStore.h"
#include "workspace/library/WorkspaceCredentialKeys.h"
#include "workspace/ui/settings/model/CredentialRowTexts.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/passwordentry.h>

#include <gtest/gtest.h>

// The token row's switch to session-only storage against a real Secret
// Service on a private bus (tests/support/with-keyring) on a display of its
// own, checked with libsecret's command-line tool.

namespace sorvane::workspace::test {
namespace {

// The program goes in front as argv[0]. No variable is named for removal from the environment,
// since the child needs the test's bus address to reach the same keyring.
sorvane::test::ProgramRun secretTool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), SECRET_TOOL_PROGRAM);
    return sorvane::test::runProgram(arguments, sorvane::test::environmentWithout({}));
}

// Any nonzero exit counts as not stored, including a failed connection, so a false result means
// removal only because the same lookup succeeded earlier in the test.
bool storedInKeyring(const CredentialKey& key)
{
    return secretTool({"lookup", "service", key.service, "account", key.account}).status == 0;
}

// The question the row shows, once it is up.
Gtk::MessageDialog* openQuestion()
{
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, index));
        // g_list_model_get_item() returns a new reference. It can be dropped at once because GTK
        // keeps its own reference to a toplevel until the window is destroyed.
        g_object_unref(window);
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(window)) {
            return dynamic_cast<Gtk::MessageDialog*>(Glib::wrap(GTK_WINDOW(window)));
        }
    }
    return nullptr;
}

TEST(SessionModeKeyringGui, TheSwitchAsksFirstAndRemovesTheThreeSecretsOnlyWhenConfirmed)
{
    SettingsPaneFixture fixture;
    // Set before start(), so that the saves below go to the real keyring; the lookups after them
    // confirm it.
    fixture.harness.persistentCredentials = std::make_shared<KeychainCredentialStore>();
    fixture.harness.start();
    auto& state = *fixture.harness.state;
    // The save calls return something that tests true on failure, hence ASSERT_FALSE.
    ASSERT_FALSE(state.saveSummaryAPIKey("summary-key"));
    ASSERT_FALSE(state.saveSyncToken("sync-token"));
    ASSERT_FALSE(state.saveStarsToken("stars-token"));
    for (const auto& key : workspaceCredentialKeys()) ASSERT_TRUE(storedInKeyring(key)) << key.account;

    fixture.show(makeSyncPane(state));
    auto& pane = *fixture.scroller.get_child();
    auto* field = findFirst<Gtk::PasswordEntry>(pane);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property_placeholder_text().get_value(), "已保存（输入可替换）");
    EXPECT_TRUE(findButton(pane, "删除"));

    // Only newlines: "保存" can be pressed, and the state answers the error.
    field->set_text("\n");
    auto* save = findButton(pane, "保存");
    ASSERT_TRUE(save && save->get_sensitive());
    click(save);
    ASSERT_TRUE(fixture.settle([&] { return findLabel(pane, "令牌为空。") != nullptr; }));
    auto* sessionButton = findButton(pane, "改为仅本次会话保存");
    ASSERT_TRUE(sessionButton);

    click(sessionButton);
    Gtk::MessageDialog* question = nullptr;
    // The dialog is a window of its own, outside the pane's widget tree, so it is looked for among
    // the toplevels and not with findFirst().
    ASSERT_TRUE(fixture.settle([&] { return (question = openQuestion()) != nullptr; }));
    const std::string asked = question->property_secondary_text().get_value();
    for (const auto& key : workspaceCredentialKeys()) {
        EXPECT_NE(asked.find(credentialDisplayName(key)), std::string::npos) << asked;
    }
    // A visible dialog may not have drawn yet. Waiting for a texture keeps the picture from being
    // taken too early, and each texture obtained is released here.
    ASSERT_TRUE(fixture.settle([&] {
        GdkTexture* drawn = sorvane::test::drawWindow(GTK_WIDGET(question->gobj()));
        if (drawn) g_object_unref(drawn);
        return drawn != nullptr;
    }));
    EXPECT_TRUE(sorvane::test::saveWindowPicture(GTK_WIDGET(question->gobj()), "session-mode-question.png"));
    question->response(Gtk::ResponseType::CANCEL);
    ASSERT_TRUE(fixture.settle([&] { return openQuestion() == nullptr; }));
    for (const auto& key : workspaceCredentialKeys()) EXPECT_TRUE(storedInKeyring(key)) << key.account;
    EXPECT_EQ(state.credentials->mode(), SettingsStore::CredentialMode::keychain);

    click(sessionButton);
    // The pointer is fetched again because the cancelled dialog is no longer the open one.
    ASSERT_TRUE(fixture.settle([&] { return (question = openQuestion()) != nullptr; }));
    question->response(Gtk::ResponseType::ACCEPT);
    // Waiting for the row's report comes before the lookups, which could otherwise run ahead of
    // the removal.
    ASSERT_TRUE(fixture.settle([&] { return findLabel(pane, "已改为仅本次会话保存。") != nullptr; }));
    for (const auto& key : workspaceCredentialKeys()) EXPECT_FALSE(storedInKeyring(key)) << key.account;
    EXPECT_EQ(state.credentials->mode(), SettingsStore::CredentialMode::session);
    const std::string report = findLabel(pane, "已改为仅本次会话保存。")->get_text();
    EXPECT_NE(report.find("文档概述的 API Key、云端同步的 HTTPS 令牌、GitHub 收藏的访问令牌"), std::string::npos) << report;
    // One stored mode covers all three secrets, although its key names only the summary.
    EXPECT_EQ(state.settings.defaults()->stringValue("Workspace.summary.credentialMode"), "session");
    EXPECT_TRUE(fixture.screenshot("settings-sync-session-mode.png"));
}

}  // namespace
}  // namespace sorvane::workspace::test

int main(int argc, char** argv)
{
    // GTK has to be initialised before a test creates a widget, so this program has its own main;
    // gtk_init() ends the process when no display can be opened.
    gtk_init();
    Gtk::init_gtkmm_internals();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
