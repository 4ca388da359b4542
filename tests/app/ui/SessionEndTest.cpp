// Logging out (or shutting down) with the real application registered with
// a session manager the test plays: unsaved edits hold the session's end off
// while the save question is up, and each answer does what it says. Each
// case runs in a process of its own.
#include "ApplicationCommandsScenario.h"
#include "FakeSessionManager.h"

#include "editor/core/EditorPageCalls.h"
#include "support/ShownDialogs.h"
#include "support/TempDir.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace sorvane::app::test {
namespace {

/// The unsaved-changes question shown now, or null.
GtkWidget* shownQuestion() {
    return sorvane::test::shownToplevel("edit-session-alert");
}

// Presses the button with this label and waits for the question to go away. False means that no
// question was up, the press failed or the question stayed.
bool answerQuestion(const std::string& label) {
    GtkWidget* question = shownQuestion();
    if (!question) return false;
    return sorvane::test::pressDialogButton(question, label) &&
           ApplicationScenario::waitFor([] { return shownQuestion() == nullptr; });
}

/// Opens the editor and types `text` at the start, until the window counts
/// it as unsaved.
bool typeInTheEditor(document::DocumentWindowController& window, const std::string& text) {
    window.enterEditMode(true);
    // Text can only be inserted through the editor's controller, so both the visible editor and
    // its cached controller are awaited before it is dereferenced.
    if (!ApplicationScenario::waitFor([&] {
            return window.splitViewController().isEditorVisible() && window.splitViewController().cachedEditorViewController();
        })) {
        return false;
    }
    bool done = false;
    window.splitViewController().cachedEditorViewController()->evaluate(editor::insertTextAtCall(text, 0, 0),
                                                                         [&done](std::optional<std::string>) { done = true; });
    // Two waits, because the script's completion and the window's unsaved state are separate
    // signals: the first says the insertion was evaluated, the second that the window has noticed
    // it.
    return ApplicationScenario::waitFor([&] { return done; }) &&
           ApplicationScenario::waitFor([&] { return window.hasUnsavedEditorChanges(); });
}

// Joins the names for a failure message: "a" and "b" become "[a, b]", and no names become "[]".
std::string describe(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return "[" + text + "]";
}

struct SessionEndCase {
    const char* name;
    // Whether text is typed before the session ends. Without it the application must answer the
    // query and show no question.
    bool edits;
    // The answer to the save question; empty without edits.
    std::string answer;
    // The whole text expected in notes.md once the application has ended.
    const char* fileAfterwards;
};

// GoogleTest finds this by its name and signature and prints the case's name instead of the bytes
// of the struct.
void PrintTo(const SessionEndCase& c, std::ostream* out) { *out << c.name; }

class SessionEndTest : public ::testing::TestWithParam<SessionEndCase> {};

// The fake session manager first asks with QueryEndSession. Without edits, EndSession follows and
// ends the run; with edits, the question must show and hold an inhibitor until it is answered.
// Save and Don't Save end the application by themselves, while Cancel must leave it running with
// its edits, so that case asks for termination a second time.
TEST_P(SessionEndTest, theSessionWaitsForTheSaveQuestionAndEachAnswerHolds) {
    const SessionEndCase& c = GetParam();
    sorvane::test::TempDir dir;
    const auto file = dir.write("notes.md", "Keep me.\n");
    // The checks run in a child process and come back as strings, which the parent turns into test
    // failures at the end.
    const std::vector<std::string> failures = runScenarioInChild([&](ScenarioChecks& checks) {
        FakeSessionManager session;
        if (!checks.check(session.isServing(), "the fake session manager owns its name")) return;
        ApplicationScenario app(dir, {file});
        // Both flags are set in the idle callback below and read after `run` has returned, so they
        // live outside the callbacks.
        bool quitAfterCancel = false;
        bool secondQuestionAnswered = false;
        app.run(
            [&] {
                // Anything unexpected ends the program, unsaved edits or not.
                auto giveUp = [&] { app.delegate().application().quit(); };
                // Other programs of the session (the accessibility bus) register too.
                auto registrations = [&] {
                    const auto clients = session.registeredClients();
                    return std::count(clients.begin(), clients.end(), std::string(kApplicationID));
                };
                // The order matters: `&&` stops at the first failure, so `front()` is reached only
                // when a window has come, and typing is tried only where the case has edits.
                const bool ready =
                    checks.check(app.waitForWindows(1), "a document window: " + app.describeWindows()) &&
                    checks.check(registrations() == 1,
                                 "the application registered with the session manager: " +
                                     describe(session.registeredClients())) &&
                    (!c.edits || checks.check(typeInTheEditor(*app.windows().front(), "Unsaved "), "text typed"));
                if (!ready) return giveUp();

                session.sendToClient(std::string(kApplicationID), "QueryEndSession");
                if (!checks.check(ApplicationScenario::waitFor([&] { return !session.endSessionResponses(std::string(kApplicationID)).empty(); }),
                                  "the application answered the query")) {
                    return giveUp();
                }
                if (!c.edits) {
                    // The query has been answered by now, so a question caused by it would count
                    // as a failure here.
                    checks.check(shownQuestion() == nullptr, "no question without edits");
                    session.sendToClient(std::string(kApplicationID), "EndSession");
                    return;
                }
                if (!checks.check(ApplicationScenario::waitFor([] { return shownQuestion() != nullptr; }),
                                  "the save question shows")) {
                    return giveUp();
                }
                const auto inhibitors = session.inhibitors();
                // Exactly one inhibitor is expected, and it must carry the logout flag, this
                // application's ID and a reason that is not empty.
                checks.check(inhibitors.size() == 1 && (inhibitors.front().flags & GTK_APPLICATION_INHIBIT_LOGOUT) &&
                                 inhibitors.front().applicationID == kApplicationID && !inhibitors.front().reason.empty(),
                             "logging out is held off while the question is up");
                checks.check(session.uninhibitedCookies().empty(), "nothing released before the answer");
                if (!checks.check(answerQuestion(c.answer), "answered " + c.answer)) return giveUp();
                // After Save or Don't Save the application is expected to end on its own, which
                // makes `run` return. Only Cancel needs further steps.
                if (c.answer != "Cancel") return;

                // Once this returns, a quit asked for would end the loop
                // before the next turn's work.
                Glib::signal_idle().connect_once([&] {
                    // Reaching this turn of the loop is the proof that Cancel did not end the
                    // application.
                    quitAfterCancel = true;
                    auto windows = app.windows();
                    checks.check(windows.size() == 1 && windows.front()->window().get_visible() &&
                                     windows.front()->hasUnsavedEditorChanges(),
                                 "the window keeps its edits");
                    checks.check(sorvane::test::readFile(file) == "Keep me.\n", "the file is unchanged after Cancel");
                    checks.check(session.inhibitors().size() == 1 && session.uninhibitedCookies().empty(),
                                 "the kept edits still hold logging out off");
                    // Unlike the `quit` in `giveUp`, this goes through the save question again.
                    // Answering Don't Save lets the program end and leaves the file as it was.
                    app.delegate().requestTermination();
                    secondQuestionAnswered =
                        ApplicationScenario::waitFor([] { return shownQuestion() != nullptr; }) &&
                        answerQuestion("Don\u2019t Save");
                    if (!secondQuestionAnswered) giveUp();
                });
            },
            false);
        checks.check(app.exitStatus() == 0, "the application ended normally");
        checks.check(sorvane::test::readFile(file) == c.fileAfterwards, "the file afterwards: " + sorvane::test::readFile(file));
        if (c.answer == "Cancel") {
            checks.check(quitAfterCancel && secondQuestionAnswered, "still running after Cancel, until told to quit");
        }
        if (c.edits) {
            // The release is sent without waiting for its answer: it may
            // reach the session manager after the application has ended.
            ApplicationScenario::waitFor([&] { return !session.uninhibitedCookies().empty(); });
            // A released inhibitor is still expected in the list, so the release shows in the
            // cookies: the only one given back must be that of the only inhibitor.
            const auto inhibitors = session.inhibitors();
            checks.check(inhibitors.size() == 1 && session.uninhibitedCookies() == std::vector<unsigned>{inhibitors.front().cookie},
                         "logging out is no longer held off once answered");
        } else {
            checks.check(session.inhibitors().empty(), "nothing held off without edits");
        }
    });
    for (const auto& failure : failures) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SessionEndTest,
    ::testing::Values(SessionEndCase{"save", true, "Save", "Unsaved Keep me.\n"},
                      SessionEndCase{"dontSave", true, "Don\u2019t Save", "Keep me.\n"},
                      SessionEndCase{"cancel", true, "Cancel", "Keep me.\n"},
                      SessionEndCase{"noEdits", false, "", "Keep me.\n"}),
    [](const ::testing::TestParamInfo<SessionEndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::app::test
