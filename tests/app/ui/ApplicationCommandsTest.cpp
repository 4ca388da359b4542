// The application's commands and settings pushes with the real application
// and real document windows. Each scenario runs in a process of its own (a
// fresh GTK and application registration) and reports what it found wrong.
#include "ApplicationCommandsScenario.h"
#include "document/RealKeyboard.h"

#include "app/launch/DocumentOpenFlags.h"
#include "app/ui/ApplicationCommands.h"
#include "app/ui/ApplicationSettingsHost.h"
#include "app/ui/LanguageRestartPrompt.h"
#include "app/ui/RecentFilesPalette.h"
#include "document/DocumentWindowToolbar.h"
#include "document/core/ToolbarItemIdentifiers.h"
#include "preview/core/ThemePreset.h"
#include "render/settings/SharedDefaults.h"
#include "settings/core/SettingsModel.h"
#include "settings/ui/CustomizeThemeSheet.h"
#include "settings/ui/SheetRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace sorvane::app::test {
namespace {

using namespace std::chrono_literals;

// Whether the "rgb(r, g, b)" or "rgba(r, g, b, a)" in `look` is a light colour.
bool lightText(const std::string& look) {
    // A search that starts at npos finds nothing, so the second find is harmless without an "rgb"
    // and both results are tested together.
    const auto at = look.find("rgb");
    const auto open = look.find('(', at);
    if (at == std::string::npos || open == std::string::npos) return false;
    int r = 0, g = 0, b = 0;
    // The pattern stops after the third number, so an alpha value is ignored. A sum above 480 is
    // light: "rgb(230, 237, 243)" adds up to 710 and passes, "rgb(31, 35, 40)" adds up to 106 and
    // does not.
    if (std::sscanf(look.c_str() + open, "(%d, %d, %d", &r, &g, &b) != 3) return false;
    return r + g + b > 3 * 160;
}

void expectNoFailures(const std::vector<std::string>& failures) {
    for (const auto& failure : failures) ADD_FAILURE() << failure;
}

// Gives the first match in the order of builtIn(), as a pointer into that list and not as a copy.
// The result is null when nothing matches, so callers check it before use.
const preview::ThemePreset* findPreset(const std::function<bool(const preview::ThemePreset&)>& wanted) {
    for (const auto& preset : preview::ThemePreset::builtIn()) {
        if (wanted(preset)) return &preset;
    }
    return nullptr;
}

// Takes two document windows, and later an untitled one, through a chain of changes: window list,
// preset, page layout, appearance. Each stage starts from what the one before left behind, such as
// the light preset that must refuse dark, so the stages cannot be reordered freely. Page loads and
// render generations are compared with values recorded just before a change.
TEST(ApplicationCommandsTest, settingsReachEveryDocumentWindow) {
    sorvane::test::TempDir dir;
    // Both files are called README.md on purpose, so the window list has to add the folder to tell
    // them apart.
    const auto a = dir.write("notes/a/README.md", "# Alpha\n\nSome text of the first window.\n");
    const auto b = dir.write("notes/b/README.md", "# Beta\n\n- one\n- two\n");
    expectNoFailures(runScenarioInChild([&](ScenarioChecks& checks) {
        ApplicationScenario app(dir, {a, b});
        app.run([&] {
            if (!checks.check(app.waitForWindows(2), "two document windows with painted pages: " + app.describeWindows())) {
                return;
            }
            auto windows = app.windows();
            checks.check(app.waitFor([&] {
                return app.delegate().commands().windowList().labels() ==
                       std::vector<std::string>{"README.md (a)", "README.md (b)"};
            }),
                         "window list titles tell the two README.md apart");

            // A window whose file moves to another folder, keeping its name
            // and so its window title, is listed under its new folder.
            std::filesystem::create_directories(dir / "notes/c");
            // The file moves behind the application's back, so the list can change only after the
            // application has noticed the move.
            std::filesystem::rename(b, dir / "notes/c/README.md");
            checks.check(app.waitFor([&] {
                return app.delegate().commands().windowList().labels() ==
                       std::vector<std::string>{"README.md (a)", "README.md (c)"};
            }),
                         "the moved file's window is listed under its new folder");

            // A window without a file keeps its own title in the list.
            app.delegate().documentController().openUntitledDocumentAndDisplay(true);
            std::shared_ptr<document::DocumentWindowController> untitled;
            checks.check(app.waitFor([&] {
                const auto all = app.windows();
                // The new window is taken from the end of the list once three exist. The variable
                // keeps it, so later polls compare against the same window's title.
                if (all.size() == 3) untitled = all.back();
                return untitled && app.delegate().commands().windowList().labels() ==
                                       std::vector<std::string>{"README.md (a)", "README.md (c)",
                                                                untitled->window().get_title()};
            }),
                         "the untitled window keeps its title in the window list");
            // The wait may have run out before a third window appeared, and everything below uses
            // this pointer.
            if (!untitled) return;
            const auto untitledGeneration = untitled->previewViewController().webView().renderGeneration();

            // A preset that changes several settings (font, colours and, by its
            // light flavour, the appearance) loads each page once.
            const auto* preset = findPreset([](const auto& p) {
                // A font of its own besides the light flavour makes several settings change in one
                // go, which is the case where a page could be loaded more than once.
                return p.flavor == preview::ThemePreset::Flavor::light && p.font != preview::DocumentFontSetting::system;
            });
            if (!checks.check(preset != nullptr, "a light-flavoured preset with its own font")) return;
            // The counters must be connected before the preset is applied, or a load that finishes
            // early would be missed.
            std::vector<PageLoads> loads;
            for (auto& window : windows) loads.emplace_back(*window);
            std::vector<std::uint64_t> generations;
            // The generation before the preset is the base for the check below: a page at 3 must
            // stand at 4 afterwards, and 5 would mean a second render.
            for (auto& window : windows) generations.push_back(window->previewViewController().webView().renderGeneration());
            settings::SettingsModel::shared().applyPreset(*preset);
            for (std::size_t i = 0; i < windows.size(); ++i) {
                auto& view = windows[i]->previewViewController().webView();
                // The load is counted on a signal from WebKit while readiness comes from the view,
                // so the wait asks for both.
                checks.check(app.waitFor([&] { return loads[i].finished() == 1 && view.isPageReady(); }),
                             "the preset loads page " + std::to_string(i) + " in full");
                checks.check(view.renderGeneration() == generations[i] + 1,
                             "the preset renders page " + std::to_string(i) + " once");
            }

            // The preview without text is not loaded, but forgets its page.
            auto& empty = untitled->previewViewController().webView();
            // Compared after the other two pages have finished loading, which gives an unwanted
            // render here time to show up.
            checks.check(empty.renderGeneration() == untitledGeneration, "the preview without text is not loaded");
            checks.check(!empty.loadedFingerprint() && !empty.isPageReady(),
                         "the preview without text has its fingerprint and readiness cleared");

            // A layout change replaces the page's style element, no load.
            for (auto& load : loads) load.reset();
            // The preset has moved the generations on, so new base values are needed before the
            // layout changes.
            for (std::size_t i = 0; i < windows.size(); ++i) {
                generations[i] = windows[i]->previewViewController().webView().renderGeneration();
            }
            preview::ReaderLayoutSetting layout;
            // The spacing of 1.75 reaches the page's style with three decimals, which is why the
            // text looked for below is 1.750.
            layout.isCustomized = true;
            layout.lineSpacing = 1.75;
            settings::SettingsModel::shared().setReaderLayout(layout);
            for (std::size_t i = 0; i < windows.size(); ++i) {
                std::string style;
                const bool replaced = app.waitFor([&] {
                    // The optional chaining turns a missing style element into empty text, so the
                    // wait goes on instead of ending in a script error.
                    style = evaluate(*windows[i], "document.getElementById('xqv-reader-layout')?.textContent ?? ''");
                    return style.find("--xqv-line-height: 1.750;") != std::string::npos;
                });
                checks.check(replaced, "the layout style of page " + std::to_string(i) + " holds the new spacing: " + style);
                // Read after the new style is seen in the page, when the change has taken effect.
                // The counters must still stand where they were before it.
                checks.check(loads[i].finished() == 0 &&
                                 windows[i]->previewViewController().webView().renderGeneration() == generations[i],
                             "the layout change renders nothing in page " + std::to_string(i));
            }

            // A light-flavoured preset fixes the appearance: the command is ignored.
            checks.check(app.actionState("appearance") == "light", "the preset's light appearance is in force");
            // The stored value, the action's state and the GTK preference are all checked
            // afterwards, since a refusal that missed one of them would leave the three
            // disagreeing.
            app.delegate().application().activate_action("appearance", Glib::Variant<Glib::ustring>::create("dark"));
            checks.check(app.sharedSuite()->stringValue("Sorvane.appearance") == std::optional<std::string>("light"),
                         "the fixed flavour keeps light stored");
            checks.check(app.actionState("appearance") == "light", "the fixed flavour keeps the action's state");
            checks.check(!app.delegate().settingsHost().prefersDarkTheme(), "GTK stays light");

            // Dark from the application's appearance command, under a preset
            // that leaves the appearance to the user.
            const auto* original = findPreset([](const auto& p) { return p.flavor == preview::ThemePreset::Flavor::system; });
            if (!checks.check(original != nullptr, "a system-flavoured preset")) return;
            // The preset has to change first: under the light flavour still in force, the command
            // for dark would be ignored as it was above.
            settings::SettingsModel::shared().applyPreset(*original);
            app.delegate().application().activate_action("appearance", Glib::Variant<Glib::ustring>::create("dark"));
            checks.check(app.sharedSuite()->stringValue("Sorvane.appearance") == std::optional<std::string>("dark"),
                         "dark is stored in the shared suite");
            checks.check(app.actionState("appearance") == "dark", "the appearance action's state is dark");
            checks.check(app.delegate().settingsHost().prefersDarkTheme(), "GTK is asked for dark themes");
            for (std::size_t i = 0; i < windows.size(); ++i) {
                // Dark, and reloaded with the text light on it.
                std::string look;
                // The media query tells whether the web view reports dark, and the computed colour
                // whether the page was styled for it. Either could come first, so both are polled
                // in one script together with readiness.
                const bool dark = app.waitFor([&] {
                    look = evaluate(*windows[i],
                                    "JSON.stringify([matchMedia('(prefers-color-scheme: dark)').matches, "
                                    "getComputedStyle(document.querySelector('.markdown-body') ?? document.body).color])");
                    // The script's text is itself turned into JSON, so its inner quotes arrive
                    // escaped. Searching for parts of the text avoids having to decode it.
                    return look.find("true") != std::string::npos && lightText(look) &&
                           windows[i]->previewViewController().webView().isPageReady();
                });
                checks.check(dark, "page " + std::to_string(i) + " turns dark: " + look);
                checks.check(app.screenshot(windows[i]->window(), "app-commands-dark-" + std::to_string(i) + ".png"),
                             "screenshot of window " + std::to_string(i));
            }
        });
    }));
}

// Settings that load every page again in full (the appearance, the content
// width, the text alignment) leave each reader at the passage they were
// reading, not at the top of the document.
TEST(ApplicationCommandsTest, aFullReloadForASettingKeepsTheReadingPlace) {
    // Applies three settings in turn to one long page and compares the scroll position before and
    // after each reload. The position is set anew for each change, so a drift from one does not
    // carry over to the next.
    sorvane::test::TempDir dir;
    std::string text = "# Long\n\n";
    // Three hundred paragraphs make the page far taller than the 4000 pixels it is scrolled by; on
    // a short page the browser would stop at the end.
    for (int i = 0; i < 300; ++i) text += "Paragraph " + std::to_string(i) + " with a few words in it.\n\n";
    const auto file = dir.write("notes/long.md", text);
    expectNoFailures(runScenarioInChild([&](ScenarioChecks& checks) {
        ApplicationScenario app(dir, {file});
        app.run([&] {
            if (!checks.check(app.waitForWindows(1), "a document window with a painted page: " + app.describeWindows())) {
                return;
            }
            auto window = app.windows().front();
            auto& view = window->previewViewController().webView();
            struct Change {
                const char* name;
                std::function<void()> apply;
            };
            // The order matters: light comes after dark so that it is a real change, because a
            // setting that is already in force gives no reason to load the page.
            const Change changes[] = {
                {"dark appearance",
                 [&] {
                     app.delegate().application().activate_action("appearance",
                                                                   Glib::Variant<Glib::ustring>::create("dark"));
                 }},
                {"light appearance",
                 [&] {
                     app.delegate().application().activate_action("appearance",
                                                                   Glib::Variant<Glib::ustring>::create("light"));
                 }},
                {"full width",
                 [&] {
                     app.delegate().application().activate_action("content-width",
                                                                   Glib::Variant<Glib::ustring>::create("fullWidth"));
                 }},
            };
            for (const Change& change : changes) {
                // The comma gives the script the plain value 0 in place of the undefined that
                // scrollTo returns.
                evaluate(*window, "window.scrollTo(0, 4000), 0");
                std::string before;
                checks.check(app.waitFor([&] {
                    before = evaluate(*window, "String(Math.round(window.scrollY))");
                    // The window has heard of it too.
                    const double offset = window->previewViewController().scrolling().currentScrollMetrics().offset;
                    // The answer is JSON, so the string carries its quotes. The offset known to
                    // the application must agree as well, since the page reports scrolling to it
                    // separately and a change made too early would work from an old position.
                    return before == "\"4000\"" && std::abs(offset - 4000) < 1;
                }),
                             std::string(change.name) + ": the page scrolled down before the change: " + before);
                // Readiness alone would not prove a reload, as the old page is ready too. The
                // generation has to rise above this value first.
                const auto loads = view.renderGeneration();
                change.apply();
                checks.check(app.waitFor([&] { return view.renderGeneration() > loads && view.isPageReady(); }),
                             std::string(change.name) + ": the page loads again");
                // The passage at the top comes back once the page has laid it out.
                std::string after;
                const bool kept = app.waitFor([&] {
                    after = evaluate(*window, "String(Math.round(window.scrollY))");
                    // Adding 1 skips the opening quote, so "3875" in quotes reads as 3875, which
                    // is 125 away and accepted. The margin of 400 allows for text that wraps
                    // differently at another width. An answer without a number reads as 0 and
                    // fails.
                    return std::abs(std::atof(after.c_str() + 1) - 4000) < 400;
                }, 20s);
                checks.check(kept, std::string(change.name) + ": the reader stays near the passage, at " + after);
            }
        });
    }));
}

// Opens the theme customiser in one of two windows, resets the theme and confirms. Font and
// appearance both change back, yet each page may render only once, including the one in the window
// without the sheet.
TEST(ApplicationCommandsTest, theWindowsCustomiserRendersEachPageOnceForSeveralChanges) {
    sorvane::test::TempDir dir;
    const auto a = dir.write("notes/a.md", "# Alpha\n\nText.\n");
    const auto b = dir.write("notes/b.md", "# Beta\n\nMore text.\n");
    expectNoFailures(runScenarioInChild([&](ScenarioChecks& checks) {
        ApplicationScenario app(dir, {a, b});
        app.run([&] {
            if (!checks.check(app.waitForWindows(2), "two document windows: " + app.describeWindows())) return;
            auto windows = app.windows();
            // A font and an appearance of the user's own under Original, which
            // "Reset Theme" both takes back.
            auto& model = settings::SettingsModel::shared();
            // The two settings are changed to values that differ from those expected after Done,
            // so the reset has two differences to take back at once.
            model.setDocumentFont(preview::DocumentFontSetting::georgia);
            model.setAppearance(preview::AppearanceMode::dark);
            // The two changes above affect the pages as well. Their loads have to settle here, or
            // they would be counted against Done.
            for (auto& window : windows) {
                checks.check(app.waitFor([&] { return window->previewViewController().webView().isPageReady(); }),
                             "the page is ready again");
            }
            auto* toolbar = windows[0]->toolbar();
            if (!checks.check(toolbar != nullptr, "the window has a toolbar")) return;
            toolbar->openThemeCustomizer();
            settings::ui::CustomizeThemeSheet* sheet = nullptr;
            checks.check(app.waitFor([&] {
                // The registry is asked for the sheet on this window, and the cast gives null for
                // no sheet or one of another kind. Being mapped is awaited too, so the clicks
                // below reach a sheet that is on screen.
                sheet = dynamic_cast<settings::ui::CustomizeThemeSheet*>(
                    settings::ui::SheetRegistry::shared().sheet(windows[0]->window()));
                return sheet && sheet->get_mapped();
            }),
                         "the customiser opens on the window");
            if (!sheet) return;
            std::vector<PageLoads> loads;
            std::vector<std::uint64_t> generations;
            // The base values are taken with the sheet already open, right before the clicks, so
            // opening it cannot distort the count.
            for (auto& window : windows) {
                loads.emplace_back(*window);
                generations.push_back(window->previewViewController().webView().renderGeneration());
            }
            // Both clicks lie between the base values and the check, so the single render allowed
            // covers the reset and Done together.
            g_signal_emit_by_name(sheet->view().resetButton().gobj(), "clicked");
            g_signal_emit_by_name(sheet->doneButton().gobj(), "clicked");
            checks.check(model.documentFont() == preview::DocumentFontSetting::system &&
                             model.appearance() == preview::AppearanceMode::automatic,
                         "Done stores the preset's font and appearance");
            // Every render Done asks for has started once it returns.
            for (std::size_t i = 0; i < windows.size(); ++i) {
                auto& view = windows[i]->previewViewController().webView();
                // Checked before the loop turns again for this page. The message reports the
                // difference, so a page that went from 7 to 10 is said to have rendered 3 times.
                checks.check(view.renderGeneration() == generations[i] + 1,
                             "page " + std::to_string(i) + " renders once, not " +
                                 std::to_string(view.renderGeneration() - generations[i]) + " times");
                // At least one finished load is enough here, since the number of renders is
                // already settled by the generation.
                checks.check(app.waitFor([&] { return loads[i].finished() >= 1 && view.isPageReady(); }),
                             "page " + std::to_string(i) + " loads again");
            }
        });
    }));
}

// Runs the application without a file first, so that the commands meet no document window, then
// opens one and repeats the sidebar and What's New commands with it. The first half must leave no
// window and no palette behind, because the second half counts document windows and expects its
// own to be the only one.
TEST(ApplicationCommandsTest, windowCommandsWithAndWithoutADocumentWindow) {
    sorvane::test::TempDir dir;
    const auto file = dir.write("notes/one.md", "# One\n");
    expectNoFailures(runScenarioInChild([&](ScenarioChecks& checks) {
        // The empty file list starts the application without documents, so run() begins the body
        // with no document window.
        ApplicationScenario app(dir, {});
        std::vector<Gtk::Window*> whatsNewParents;
        // The hook is replaced before the loop starts and records the parent instead of showing a
        // window. A null entry stands for a call without a parent.
        app.delegate().showWhatsNewWindow = [&](Gtk::Window* parent) { whatsNewParents.push_back(parent); };
        app.run([&] {
            auto& application = app.delegate().application();
            // None of these may act, or fail, without a document window.
            application.activate_action("toggle-sidebar");
            // The parameter's type has to match the one the action declares: text for the sidebar,
            // a 32-bit integer for find. GLib rejects an activation with another type.
            application.activate_action("sidebar", Glib::Variant<Glib::ustring>::create("files"));
            application.activate_action("find", Glib::Variant<gint32>::create(2));
            application.activate_action("toggle-edit-mode");
            application.activate_action("format-markdown", Glib::Variant<Glib::ustring>::create("bold"));
            application.activate_action("show-whats-new");
            // Work that the commands may have queued runs here, so a window opened with a delay
            // would still be caught by the next check.
            app.drain();
            checks.check(app.windows().empty(), "no document window appears");
            // The action has a state that holds empty text. A missing state would read "(no
            // state)" and fail this check.
            checks.check(app.actionState("sidebar").empty(), "no sidebar item is checked");
            checks.check(whatsNewParents == std::vector<Gtk::Window*>{nullptr}, "What's New centres on the screen");

            // Checking for updates asks the updater, which notes the check
            // (a page that is no web address is not handed to the desktop).
            checks.check(!settings::SettingsModel::shared().lastUpdateCheckDate(), "no update check before");
            preview::standardDefaults()->setString(settings::Updater::sourceKey, "file:///nowhere");
            application.activate_action("check-for-updates");
            // Read straight after the activation with no turn of the loop between, so the date
            // must be noted when the check starts and not when an answer arrives.
            checks.check(settings::SettingsModel::shared().lastUpdateCheckDate().has_value(),
                         "the update check is recorded");

            // Search for Document falls back to one palette of recent files.
            application.activate_action("search-for-document");
            // The pointer is asked for at once, as the command creates the palette before it
            // returns, while its appearance on screen is awaited.
            auto* palette = app.delegate().recentFilesPalette();
            if (checks.check(palette && app.waitFor([&] { return palette->model().isPresented(); }),
                             "the recent-files palette shows")) {
                // Counts all windows of the application, because app.windows() lists document
                // windows and would not notice a second palette.
                const auto windowCount = application.get_windows().size();
                application.activate_action("search-for-document");
                app.drain();
                checks.check(app.delegate().recentFilesPalette() == palette &&
                                 application.get_windows().size() == windowCount,
                             "a second Search for Document shows the same palette");
                checks.check(app.screenshot(palette->window(), "app-recent-files-palette.png"),
                             "screenshot of the palette");
                // The palette goes on a later turn, after which the pointer held here must not be
                // used again.
                palette->model().dismiss();
                checks.check(app.waitFor([&] { return app.delegate().recentFilesPalette() == nullptr; }),
                             "the dismissed palette goes");
                application.activate_action("search-for-document");
                // Compared with null and not with the old pointer, since a new palette could be
                // placed at the address of the old one.
                checks.check(app.delegate().recentFilesPalette() != nullptr, "the next command makes a new palette");
                app.delegate().recentFilesPalette()->model().dismiss();
                // The second palette has to be gone as well before the document opens, so that
                // none lies over the new window.
                app.waitFor([&] { return app.delegate().recentFilesPalette() == nullptr; });
            }

            bool opened = false;
            app.delegate().documentController().openDocumentWithContentsOfURL(file, true,
                                                                              [&](auto, bool, auto) { opened = true; });
            // The callback reports that opening has ended, which says nothing about the page, so
            // the painted window is awaited separately.
            if (!checks.check(app.waitFor([&] { return opened; }) && app.waitForWindows(1), "the window opens")) return;
            auto window = app.windows().front();
            application.activate_action("sidebar", Glib::Variant<Glib::ustring>::create("files"));
            // Compares visibility and mode together. The mode matters further down, where it has
            // to survive hiding.
            checks.check(window->sidebarState() == document::DocumentWindowController::SidebarState{
                                                       true, panels::SidebarMode::files},
                         "the sidebar shows the files");
            checks.check(app.actionState("sidebar") == "files", "the files item is checked");
            application.activate_action("sidebar", Glib::Variant<Glib::ustring>::create("hidden"));
            checks.check(!window->sidebarState().visible, "the sidebar is hidden");
            checks.check(app.actionState("sidebar") == "hidden", "the hide item is checked");
            application.activate_action("toggle-sidebar");
            // The toggle carries no mode, so "files" can only come from what the window remembered
            // while its sidebar was hidden.
            checks.check(window->sidebarState().visible && app.actionState("sidebar") == "files",
                         "toggling shows it again in its mode");
            // The toolbar's sidebar button moves the check mark as well.
            auto* toolbar = window->toolbar();
            Gtk::Widget* sidebarButton = nullptr;
            if (toolbar) {
                const auto& ids = toolbar->model().itemIdentifiers();
                // Identifiers and widgets are matched by position, so the item found third is the
                // third widget. An item that is not in the bar gives the size itself, which the
                // next test turns away, leaving the button null.
                const auto at = std::find(ids.begin(), ids.end(), document::toolbar_item::toggleSidebar) - ids.begin();
                if (at < std::ptrdiff_t(ids.size())) sidebarButton = toolbar->bar().itemWidgets()[std::size_t(at)];
            }
            if (checks.check(sidebarButton != nullptr, "the bar has its sidebar button")) {
                // Goes through the bar's own widget instead of the action, to show that the check
                // mark follows a change the action did not start.
                g_signal_emit_by_name(sidebarButton->gobj(), "clicked");
                app.drain();
                checks.check(!window->sidebarState().visible && app.actionState("sidebar") == "hidden",
                             "the bar's button hides the sidebar and the hide item is checked");
            }
            application.activate_action("show-whats-new");
            // The first entry is the null from the run without a window, so two entries with this
            // window last mean that the command called the hook once more.
            checks.check(whatsNewParents.size() == 2 && whatsNewParents.back() == &window->window(),
                         "What's New centres on the document window");
        });
    }));
}

// Changes the language, answers the prompt with Later and checks that nothing else follows. The
// relauncher is asked twice: while the application still runs, and again after the loop has ended,
// as a relaunch could also be decided on the way out.
TEST(ApplicationCommandsTest, laterInTheLanguagePromptChangesNothing) {
    sorvane::test::TempDir dir;
    const auto file = dir.write("one.md", "# One\n");
    expectNoFailures(runScenarioInChild([&](ScenarioChecks& checks) {
        ApplicationScenario app(dir, {file});
        app.run([&] {
            if (!checks.check(app.waitForWindows(1), "the window opens")) return;
            auto& prompt = app.delegate().settingsHost().languagePrompt();
            // Choosing another language in the settings asks.
            settings::SettingsModel::shared().setAppLanguage("de");
            // No turn of the loop lies between the change and this line, so a prompt shown from
            // within the setter would be caught.
            checks.check(prompt.dialog() == nullptr, "the prompt waits for the next turn");
            // The dialog is null until it is created and is not mapped at once, so both are tested
            // in that order at each poll.
            if (!checks.check(app.waitFor([&] { return prompt.dialog() && prompt.dialog()->get_mapped(); }),
                              "the prompt shows")) {
                return;
            }
            checks.check(prompt.dialog()->get_modal(), "the prompt is modal");
            checks.check(app.screenshot(*prompt.dialog(), "app-language-prompt.png"), "screenshot of the prompt");
            // Sends the response directly in place of a click. The dialog may be taken down on a
            // later turn, which the drain below allows for.
            prompt.dialog()->response(LanguageRestartPrompt::kLaterResponse);
            app.drain();
            checks.check(prompt.dialog() == nullptr, "the prompt is gone");
            checks.check(!app.delegate().relauncher().isRequested(), "no relaunch is requested");
            checks.check(app.windows().size() == 1, "the application keeps its window");
        });
        // The delegate belongs to app and not to the loop, so it can still be asked after run()
        // has returned.
        checks.check(!app.delegate().relauncher().relaunchesOnTermination(), "quitting afterwards does not relaunch");
    }));
}

// Answers the prompt with Restart Now and follows the relaunch across processes. A small script
// takes the place of the program and writes down its arguments. The scenario checks the request
// and the helper, while the file the script leaves behind is checked from outside, since the
// helper acts after the application's process has ended.
TEST(ApplicationCommandsTest, restartNowQuitsAndRelaunchesWithTheOpenDocuments) {
    sorvane::test::TempDir dir;
    const auto file = dir.write("docs/one.md", "# One\n");
    // Stands in for the program: the relaunch runs it with the documents.
    const auto recorder = dir.write("recorder", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/received.tmp\"\n"
                                                "mv \"$(dirname \"$0\")/received.tmp\" \"$(dirname \"$0\")/received\"\n");
    ::chmod(recorder.c_str(), 0700);
    expectNoFailures(runScenarioInChild([&](ScenarioChecks& checks) {
        // The script's path goes in as the executable to relaunch, so the test does not start a
        // second real application.
        ApplicationScenario app(dir, {file}, recorder);
        app.run([&] {
            if (!checks.check(app.waitForWindows(1), "the window opens")) return;
            auto& prompt = app.delegate().settingsHost().languagePrompt();
            // Asks for the prompt directly, so the test needs no change of language.
            app.delegate().settingsHost().promptLanguageRestart();
            if (!checks.check(app.waitFor([&] { return prompt.dialog() && prompt.dialog()->get_mapped(); }),
                              "the prompt shows")) {
                return;
            }
            prompt.dialog()->response(LanguageRestartPrompt::kRestartNowResponse);
            // The request is noted during the response itself. Leaving the loop comes later, so
            // the body can still look at the relauncher here.
            checks.check(app.delegate().relauncher().isRequested(), "the relaunch is requested");
            // The quit comes from the relaunch request, on a later turn.
        }, /*quitAfterBody=*/false);
        // The status starts at -1 and is set when the loop returns, so 0 shows that the
        // application quit by itself, without the request run() usually makes after the body.
        checks.check(app.exitStatus() == 0, "the application loop ended normally");
        checks.check(app.delegate().relauncher().relaunchHelper().has_value(), "the relaunch helper started");
    }));
    // The helper waits for the application's process to end, then starts
    // the recorder with the documents.
    const auto received = dir / "received";
    // Up to 600 waits of 50 ms allow about 30 seconds. The script writes to received.tmp and
    // renames it when done, so the file is complete from the moment it exists under this name.
    for (int i = 0; i < 600 && !std::filesystem::exists(received); ++i) std::this_thread::sleep_for(50ms);
    // Stops the test here, as there would be no content to compare.
    ASSERT_TRUE(std::filesystem::exists(received)) << "the relaunch did not run";
    // The script prints one argument per line, so the text also proves the number: a second
    // argument would add a line and break the equality.
    EXPECT_EQ(sorvane::test::readFile(received), file.string() + "\n");
}

// The file chooser the window's open commands show, once it is on screen.
GtkFileChooser* shownFileChooser() {
    // Looks through all top-level windows of the process, since the dialog is created inside the
    // application and no pointer to it is handed out. Dialogs not yet mapped are passed over, and
    // with several on screen the last in the list is returned.
    GtkFileChooser* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
            found = GTK_FILE_CHOOSER(item->data);
    }
    // Frees the list alone; the windows in it belong to GTK.
    g_list_free(toplevels);
    return found;
}

bool chooserHolds(GtkFileChooser* chooser, const std::filesystem::path& file) {
    // True when the chooser's selection is exactly this one file. The list and the item taken from
    // it each carry a reference that is given back here.
    GListModel* files = gtk_file_chooser_get_files(chooser);
    bool holds = false;
    if (g_list_model_get_n_items(files) == 1) {
        GFile* first = G_FILE(g_list_model_get_item(files, 0));
        char* path = g_file_get_path(first);
        // A file without a local path gives null, which is tested before the comparison. The
        // result is worked out before the path is freed.
        holds = path && file == path;
        g_free(path);
        g_object_unref(first);
    }
    g_object_unref(files);
    return holds;
}

// Runs the same steps for both commands, each with its own folder and process, so no dialog or
// window from the first run can be mistaken for one of the second.
TEST(ApplicationCommandsTest, theFileChosenInTheOpenDialogOfAWindowIsShown) {
    // The window's Ctrl+O and Ctrl+T commands.
    for (const char* action : {"win.open", "win.new-tab"}) {
        // Adds the command's name to any failure, since the messages are the same in both runs.
        SCOPED_TRACE(action);
        sorvane::test::TempDir dir;
        const auto a = dir.write("notes/a.md", "# Alpha\n\nThe window's first file.\n");
        const auto b = dir.write("notes/b.md", "# Beta\n\nThe file chosen in the dialog.\n");
        expectNoFailures(runScenarioInChild([&](ScenarioChecks& checks) {
            ApplicationScenario app(dir, {a});
            app.run([&] {
                if (!checks.check(app.waitForWindows(1), "the window opens: " + app.describeWindows())) return;
                auto first = app.windows().front();
                // The call returns false if no action of this name can be reached from the window,
                // so a missing command is told apart from a dialog that does not show.
                checks.check(gtk_widget_activate_action(GTK_WIDGET(first->window().gobj()), action, nullptr),
                             "the window has the command");
                GtkFileChooser* chooser = nullptr;
                if (!checks.check(app.waitFor([&] { return (chooser = shownFileChooser()) != nullptr; }),
                                  "the open dialog shows")) {
                    return;
                }
                // The chooser takes its own reference to the file if it needs one, so the one made
                // here is released right after the call.
                GFile* chosen = g_file_new_for_path(b.c_str());
                gtk_file_chooser_set_file(chooser, chosen, nullptr);
                g_object_unref(chosen);
                // The chooser may still be loading the folder after the call above, so the
                // selection is awaited. Accepting earlier could hand over no file.
                if (!checks.check(app.waitFor([&] { return chooserHolds(chooser, b); }), "the dialog holds the file")) {
                    return;
                }
                gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
                std::shared_ptr<document::DocumentWindowController> shown;
                // All windows are searched by file, because the chosen document may appear in the
                // existing window or in another one. It counts once its page has painted and is
                // ready.
                const bool opened = app.waitFor([&] {
                    for (const auto& window : app.windows()) {
                        auto& preview = window->previewViewController();
                        if (window->currentFileURL() == b && preview.hasPaintedFirstDocument() &&
                            preview.webView().isPageReady())
                            shown = window;
                    }
                    return shown != nullptr;
                });
                if (!checks.check(opened, "the chosen file is shown: " + app.describeWindows())) return;
                // A new tab shows in its first window.
                auto& window = shown->window().get_mapped() ? shown->window() : first->window();
                // Adding 4 skips "win.", so the new-tab command gives app-open-dialog-new-tab.png.
                checks.check(app.screenshot(window, std::string("app-open-dialog-") + (action + 4) + ".png"),
                             "screenshot of the window");
            });
        }));
    }
}

// Presses the real key combination with one document window and then with two, in separate runs.
// The dialog's title decides the result, because the library window's Ctrl+O would show a dialog
// too, and its mere appearance would prove nothing.
TEST(ApplicationCommandsTest, ctrlOInADocumentWindowShowsItsOpenDialogHoweverManyWindowsOpened) {
    // Each window registers its keys again as it is made; the library
    // window's Ctrl+O must not take over the document windows'.
    for (std::size_t count : {1u, 2u}) {
        SCOPED_TRACE(count);
        sorvane::test::TempDir dir;
        const auto a = dir.write("notes/a.md", "# Alpha\n\nThe first window.\n");
        const auto b = dir.write("notes/b.md", "# Beta\n\nThe second window.\n");
        expectNoFailures(runScenarioInChild([&](ScenarioChecks& checks) {
            ApplicationScenario app(dir, {a});
            app.run([&] {
                // The key press goes through the X server like one from a keyboard, which needs
                // the XTEST extension. Activating the action directly would bypass the key
                // registration under test.
                if (!checks.check(document::test::haveRealKeyboard(), "an X display with XTEST")) return;
                if (!checks.check(app.waitForWindows(1), "the window opens: " + app.describeWindows())) return;
                if (count == 2) {
                    app.delegate().documentController().openDocumentWithContentsOfURL(b, true, {});
                    if (!checks.check(app.waitForWindows(2), "a second window opens: " + app.describeWindows()))
                        return;
                }
                // With two windows the one opened later may hold the focus, so the first is
                // brought forward before the key is pressed.
                auto& window = app.windows().front()->window();
                window.present();
                // The X server delivers keys to the window that has the focus, so pressing before
                // the window is active could send them elsewhere.
                if (!checks.check(app.waitFor([&] { return window.is_active(); }), "the first window is active"))
                    return;
                document::test::pressKey(XK_o, {XK_Control_L});
                GtkFileChooser* chooser = nullptr;
                if (!checks.check(app.waitFor([&] { return (chooser = shownFileChooser()) != nullptr; }),
                                  "Ctrl+O shows a dialog")) {
                    return;
                }
                // The title belongs to the dialog and may be null, so it is tested before a string
                // is made from it, here and in the message.
                const char* title = gtk_window_get_title(GTK_WINDOW(chooser));
                checks.check(title && std::string(title) == "Choose a Markdown file or folder",
                             std::string("Ctrl+O shows the window's Open dialog, not \"") + (title ? title : "") + "\"");
                checks.check(app.screenshot(*Glib::wrap(GTK_WINDOW(chooser)),
                                            "app-ctrl-o-with-" + std::to_string(count) + "-windows.png"),
                             "screenshot of the dialog");
                // Cancels the dialog so that nothing is opened and the scenario can quit without
                // it.
                gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            });
        }));
    }
}

// Opens a second document as a tab of the first window and calls the customiser from that tab's
// own toolbar. The sheet has to attach to the window that displays the tab, so it is looked up and
// compared through the first window's controller.
TEST(ApplicationCommandsTest, theThemeCustomiserOfASecondTabOpensOverItsWindow) {
    sorvane::test::TempDir dir;
    const auto a = dir.write("notes/a.md", "# Alpha\n\nThe first tab.\n");
    const auto b = dir.write("notes/b.md", "# Beta\n\nThe second tab.\n");
    expectNoFailures(runScenarioInChild([&](ScenarioChecks& checks) {
        ApplicationScenario app(dir, {a});
        app.run([&] {
            if (!checks.check(app.waitForWindows(1), "the window opens: " + app.describeWindows())) return;
            auto first = app.windows().front();
            // The flag is read while the document opens, which goes on over later turns. It is
            // therefore set before the call and taken back once both windows are ready.
            documentOpenFlags().nextDocumentOpensInNewTab = true;
            app.delegate().documentController().openDocumentWithContentsOfURL(b, true, {});
            if (!checks.check(app.waitForWindows(2), "the second document opens: " + app.describeWindows())) return;
            documentOpenFlags().nextDocumentOpensInNewTab = false;
            auto second = app.windows().back();
            // Two windows without a group would also compare equal, so the group is tested for
            // null first.
            if (!checks.check(second->tabGroup() != nullptr && second->tabGroup() == first->tabGroup(),
                              "the second document is a tab of the first window")) {
                return;
            }
            auto* toolbar = second->toolbar();
            if (!checks.check(toolbar != nullptr, "the tab has a toolbar")) return;
            toolbar->openThemeCustomizer();
            settings::ui::CustomizeThemeSheet* sheet = nullptr;
            const bool shown = app.waitFor([&] {
                // Asks for the sheet on the first window although the toolbar is the second's. A
                // sheet attached to the tab's own window would not be found here, and the wait
                // would run out.
                sheet = dynamic_cast<settings::ui::CustomizeThemeSheet*>(
                    settings::ui::SheetRegistry::shared().sheet(first->window()));
                return sheet && sheet->get_mapped();
            });
            if (!checks.check(shown, "the customiser shows over the window that holds the tab")) return;
            // The registry shows where the sheet is listed; the transient parent shows which
            // window it is really tied to on screen.
            checks.check(sheet->get_transient_for() == &first->window(), "the customiser belongs to that window");
            checks.check(app.screenshot(*sheet, "app-customiser-of-second-tab.png"), "screenshot of the customiser");
            sheet->cancel();
        });
    }));
}

}  // namespace
}  // namespace sorvane::app::test
