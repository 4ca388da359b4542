// The theme customiser sheet and the themes popover's content, on screen.
#include "platform/concurrency/ManualClock.h"
#include "platform/defaults/UserDefaults.h"
#include "preview/core/PageZoom.h"
#include "settings/core/RecordingSettingsHost.h"
#include "settings/core/SettingsModel.h"
#include "settings/ui/CustomizeThemeSheet.h"
#include "settings/ui/SheetRegistry.h"
#include "settings/ui/ThemesPopoverView.h"
#include "support/MainContextPump.h"
#include "support/TempDir.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace sorvane::settings::ui {
namespace {

using sorvane::test::pumpUntil;

// Throws with the name when no built-in preset matches, so a misspelt name fails the test with
// that name in the message.
const preview::ThemePreset& preset(const std::string& name)
{
    for (const auto& p : preview::ThemePreset::builtIn())
        if (p.name == name) return p;
    throw std::runtime_error(name);
}

// Runs what is ready, then saves the window's picture once it has drawn two
// more frames.
bool savePicture(Gtk::Widget& window, const std::string& name)
{
    sorvane::test::drainMainContext();
    return sorvane::test::saveScreenshot(GTK_WIDGET(window.gobj()), name);
}

// Delivers an Escape key press to the window's key controller, as GTK does
// for a key pressed while the window has the focus; true when it was used.
bool pressEscape(Gtk::Window& window)
{
    // The caller owns this list, and g_list_model_get_item adds a reference to each controller it
    // returns, hence the two g_object_unref calls.
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window.gobj()));
    gboolean handled = FALSE;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        // After one controller has used the key, the rest are skipped but still released. The
        // signal takes the key value, the hardware key code and the modifier state, and its
        // boolean result lands in `handled`.
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller) && !handled)
            g_signal_emit_by_name(controller, "key-pressed", GDK_KEY_Escape, 9u, GdkModifierType(0), &handled);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return handled;
}

// Runs the button's handlers before returning and does not look at sensitivity, so tests that care
// check get_sensitive() themselves.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// The windows GTK knows that are customiser sheets on `parent`.
int customiserSheetsOn(Gtk::Window& parent)
{
    // Counted from GTK's own list and not from the registry, so a second sheet that was opened but
    // not registered would still be found. Hidden sheets that have not been destroyed yet do not
    // count.
    int count = 0;
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_transient_for() == &parent && dynamic_cast<CustomizeThemeSheet*>(window) &&
            window->is_visible())
            ++count;
    return count;
}

// Sets up a model over two defaults files and one plain window that sheets can be attached to. The
// stores are real files so that a test can compare their contents before and after. `dir` is
// declared first and so is removed last, after the stores and the model that use its files.
class ThemeEditorsTest : public testing::Test {
protected:
    void SetUp() override
    {
        standard = platform::openDefaultsFile(dir / "sorvane.json");
        shared = platform::openDefaultsFile(dir / "sorvane-shared.json");
        SettingsEnvironment env;
        env.standard = standard;
        env.shared = shared;
        env.host = &host;
        env.loadedLanguage = "en";
        env.preferredLanguages = [] { return std::vector<std::string>{"en"}; };
        model = std::make_unique<SettingsModel>(std::move(env));
        // The window needs a child: a window without content gets no customiser, as one of the
        // tests below shows.
        content.set_text("A document");
        window.set_child(content);
        window.set_default_size(700, 500);
        window.present();
        // Later steps depend on which window is active, so the test starts from a known one.
        ASSERT_TRUE(pumpUntil(nullptr, [&] { return window.is_active(); }));
    }

    void TearDown() override
    {
        // Tests may leave the customiser open. It is hidden and its removal awaited while the
        // window and model it refers to still exist.
        if (auto* sheet = openSheet()) sheet->set_visible(false);
        pumpUntil(nullptr, [&] { return !SheetRegistry::shared().hasSheet(window); });
    }

    // Null both when the window has no sheet and when its sheet is of another kind, since
    // dynamic_cast gives null in either case.
    CustomizeThemeSheet* openSheet() { return dynamic_cast<CustomizeThemeSheet*>(SheetRegistry::shared().sheet(window)); }

    // Goes through the same entry point as the application, then waits for the focus, because a
    // sheet handles Escape just while it is active. EXPECT is used since a function that returns a
    // value cannot contain ASSERT. The reference is good as long as the sheet exists, so callers
    // fetch a new one after closing it.
    CustomizeThemeSheet& presentAndWait()
    {
        presentCustomizeTheme(window, *model, &host);
        auto* sheet = openSheet();
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(pumpUntil(nullptr, [&] { return sheet->is_active(); }));
        return *sheet;
    }

    sorvane::test::TempDir dir;
    std::shared_ptr<platform::UserDefaults> standard, shared;
    test::RecordingSettingsHost host;
    std::unique_ptr<SettingsModel> model;
    Gtk::Window window;
    Gtk::Label content;
};

TEST_F(ThemeEditorsTest, ASecondPresentBringsTheOpenSheetForwardWithItsDraft)
{
    auto& sheet = presentAndWait();
    // Makes the draft differ from the stored look, so that a sheet rebuilt from the model could be
    // told from the one already open.
    sheet.view().boldSwitch().set_active(true);
    ASSERT_TRUE(sheet.view().draft().readerLayout.boldText);

    presentCustomizeTheme(window, *model, &host);
    // The addresses are compared: the second call must find the existing sheet, not make an equal
    // one.
    EXPECT_EQ(openSheet(), &sheet);
    EXPECT_EQ(customiserSheetsOn(window), 1);
    EXPECT_TRUE(sheet.view().draft().readerLayout.boldText) << "the open sheet keeps its draft";
    EXPECT_TRUE(savePicture(sheet, "customize-theme.png"));
}

TEST_F(ThemeEditorsTest, AWindowShowingAnotherSheetGetsNoCustomiser)
{
    Gtk::Window other;
    other.set_transient_for(window);
    other.set_modal(true);
    other.present();
    // Registers a plain window as the sheet, so the slot is taken by something that is not a
    // customiser. The call reports whether the slot was free.
    ASSERT_TRUE(SheetRegistry::shared().add(window, other, "otherSheet"));

    presentCustomizeTheme(window, *model, &host);
    EXPECT_EQ(SheetRegistry::shared().kind(window), "otherSheet");
    EXPECT_EQ(customiserSheetsOn(window), 0);
    // No event loop runs before the next check, so leaving the registry has to happen while the
    // window is being hidden.
    other.set_visible(false);
    EXPECT_FALSE(SheetRegistry::shared().hasSheet(window)) << "a hidden sheet leaves the registry";

    // This window has no child and is not shown, and the call must simply do nothing.
    Gtk::Window empty;
    presentCustomizeTheme(empty, *model, &host);
    EXPECT_FALSE(SheetRegistry::shared().hasSheet(empty)) << "a window without content gets no sheet";
}

TEST_F(ThemeEditorsTest, EscapeOrCancelAfterResetWritesNothing)
{
    // A customised look under a preset, so that resetting changes the draft.
    model->applyPreset(preset("Paper"));
    auto layout = model->readerLayout();
    layout.isCustomized = true;
    layout.marginsPercent = 40;
    model->setReaderLayout(layout);
    model->setDocumentFont(preview::DocumentFontSetting::georgia);
    // Read after the changes above, so the files hold the customised look. The shared one is
    // asserted not to be empty, since comparing two empty files would prove nothing.
    const std::string standardBefore = sorvane::test::readFile(dir / "sorvane.json");
    const std::string sharedBefore = sorvane::test::readFile(dir / "sorvane-shared.json");
    ASSERT_FALSE(sharedBefore.empty());
    const auto callsBefore = host.calls.size();

    // The second turn is also a check on the first: the reset button can be sensitive again just
    // because Escape left the stored look as it was.
    for (const char* how : {"escape", "cancel"}) {
        auto& sheet = presentAndWait();
        ASSERT_TRUE(sheet.view().resetButton().get_sensitive()) << how;
        click(sheet.view().resetButton());
        // Reset changes the draft alone. Once the draft equals the preset's defaults there is
        // nothing left to reset, so the button turns insensitive.
        EXPECT_EQ(sheet.view().draft(), presetDefaultsDraft(preset("Paper"))) << how;
        EXPECT_FALSE(sheet.view().resetButton().get_sensitive()) << how;
        if (std::string(how) == "escape")
            EXPECT_TRUE(pressEscape(sheet));
        else
            click(sheet.cancelButton());
        ASSERT_TRUE(pumpUntil(nullptr, [&] { return !SheetRegistry::shared().hasSheet(window); })) << how;
        // Both files are compared as whole text, so a rewritten or added key would show even if
        // the model still reported the same values.
        EXPECT_EQ(sorvane::test::readFile(dir / "sorvane.json"), standardBefore) << how;
        EXPECT_EQ(sorvane::test::readFile(dir / "sorvane-shared.json"), sharedBefore) << how;
        EXPECT_EQ(host.calls.size(), callsBefore) << how;
    }

    // Done after the reset stores the preset's own look, light appearance included.
    auto& sheet = presentAndWait();
    click(sheet.view().resetButton());
    click(sheet.doneButton());
    // Charter is Paper's own font. Georgia, chosen before the loop, is gone now that Done has
    // committed the reset draft.
    EXPECT_EQ(model->documentFont(), preview::DocumentFontSetting::charter);
    EXPECT_FALSE(model->readerLayout().isCustomized);
    // Counts from the calls recorded before the loop. Font and layout both change here, yet the
    // previews must be reloaded once for the whole commit, not once per value.
    EXPECT_EQ(std::count(host.calls.begin() + static_cast<long>(callsBefore), host.calls.end(),
                         std::string("reloadAllPreviews")),
              1);
}

TEST_F(ThemeEditorsTest, EscapeInAnotherActiveWindowIsNotConsumed)
{
    auto& sheet = presentAndWait();
    Gtk::Window elsewhere;
    elsewhere.set_child(*Gtk::make_managed<Gtk::Label>("Another window"));
    elsewhere.present();
    // Both conditions are needed, since the focus leaves one window and reaches the other in
    // separate steps.
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return elsewhere.is_active() && !sheet.is_active(); }));
    // Asked directly and then through the key controller. False from the second means that the key
    // was left unused, so GTK can pass it on to other handlers.
    EXPECT_FALSE(sheet.handleEscape());
    EXPECT_FALSE(pressEscape(sheet));
    EXPECT_TRUE(sheet.is_visible());
    EXPECT_EQ(openSheet(), &sheet);
}

TEST_F(ThemeEditorsTest, ColourRowsFollowTheCommittedAppearanceLive)
{
    auto& sheet = presentAndWait();
    auto& view = sheet.view();
    // Four colours with two wells each make 8. Under a fixed appearance one well per colour is
    // left, so the count drops to 4.
    EXPECT_EQ(view.colorWellCount(), 8) << "automatic: a light and a dark well per row";
    const std::string automaticFooter = view.colorsSection().footer().get_text();
    // Changes the model while the sheet is open. The rows follow this committed value, while the
    // draft keeps the appearance it was opened with.
    model->setAppearance(preview::AppearanceMode::dark);
    EXPECT_EQ(view.colorWellCount(), 4);
    EXPECT_NE(std::string(view.colorsSection().footer().get_text()), automaticFooter);
    EXPECT_EQ(view.draft().appearance, preview::AppearanceMode::automatic) << "the draft keeps its own appearance";
    EXPECT_TRUE(savePicture(sheet, "customize-theme-dark-rows.png"));
}

// The sample's text colour, as the style machinery resolved it, in 0...255.
std::array<int, 3> sampleTextColour(CustomizeThemeView& view)
{
    // The channels are floats from 0 to 1. Rounding is needed because 29 / 255 * 255 may come out
    // just under 29, and a plain cast would then give 28.
    const auto color = view.sampleParagraphs().front()->get_style_context()->get_color();
    return {int(std::lround(color.get_red() * 255)), int(std::lround(color.get_green() * 255)),
            int(std::lround(color.get_blue() * 255))};
}

TEST_F(ThemeEditorsTest, SampleFollowsTheDesktopGoingDarkWhileOpen)
{
    // Automatic appearance: the desktop turning dark turns the application,
    // and the open sheet with it, dark.
    auto settings = Gtk::Settings::get_default();
    // The settings object is shared by the whole process, so the test sets its starting value here
    // and puts it back to false at the end for the tests that follow.
    settings->property_gtk_application_prefer_dark_theme() = false;
    auto& sheet = presentAndWait();
    auto& view = sheet.view();
    const std::array<int, 3> lightText{29, 29, 31}, darkText{245, 245, 247};
    EXPECT_EQ(sampleTextColour(view), lightText);
    settings->property_gtk_application_prefer_dark_theme() = true;
    // The property change reaches the widgets' styles through the main loop. Reading the colour
    // before it has run could still give the light value.
    sorvane::test::drainMainContext();
    EXPECT_EQ(sampleTextColour(view), darkText) << "the sample shows the dark colours the sheet is now drawn in";
    EXPECT_TRUE(savePicture(sheet, "customize-theme-turned-dark.png"));
    settings->property_gtk_application_prefer_dark_theme() = false;
    sorvane::test::drainMainContext();
    EXPECT_EQ(sampleTextColour(view), lightText);
}

TEST_F(ThemeEditorsTest, HidingTheWindowClosesItsSheetWithoutWriting)
{
    auto& sheet = presentAndWait();
    sheet.view().boldSwitch().set_active(true);
    // The sheet must go with its parent, and its unsaved bold setting must be dropped as on
    // Cancel, without a host call.
    window.set_visible(false);
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return !SheetRegistry::shared().hasSheet(window); }));
    EXPECT_FALSE(model->readerLayout().boldText);
    // The whole list can be compared with empty, since nothing earlier in this test commits a
    // change.
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(ThemeEditorsTest, FontListStaysOpenWhileChoosing)
{
    auto& sheet = presentAndWait();
    auto& view = sheet.view();
    EXPECT_FALSE(view.showsFontList());
    click(view.fontRow());
    EXPECT_TRUE(view.showsFontList());
    click(view.fontChoice(preview::DocumentFontSetting::georgia));
    // The click goes to the draft, and the model read below still has the system font.
    EXPECT_EQ(view.draft().documentFont, preview::DocumentFontSetting::georgia);
    EXPECT_TRUE(view.showsFontList()) << "the list stays open while choosing";
    EXPECT_EQ(model->documentFont(), preview::DocumentFontSetting::system) << "only the draft changed";
    // Puts the font back first, so that the customise switch is the one remaining difference from
    // the preset.
    click(view.fontChoice(preview::DocumentFontSetting::system));
    view.customizeSwitch().set_active(true);
    EXPECT_TRUE(view.draft().readerLayout.isCustomized);
    EXPECT_TRUE(view.resetButton().get_sensitive());
    view.customizeSwitch().set_active(false);
    // The button depends on a comparison of values, not on whether something was touched: on and
    // then off again leaves a draft equal to the defaults.
    EXPECT_FALSE(view.resetButton().get_sensitive()) << "back at the preset's defaults";
    EXPECT_TRUE(savePicture(sheet, "customize-theme-fonts.png"));
}

// Adds nothing to the fixture. It gives the popover tests a suite name of their own, with the same
// stores, model and window.
class ThemesPopoverTest : public ThemeEditorsTest {};

TEST_F(ThemesPopoverTest, ContentIsANarrowPanelWithNinePresetsOneRinged)
{
    // Time stands still until the test calls advance(), so the delay before the scale hides is
    // tested without waiting for it.
    concurrency::ManualClock clock;
    double zoom = 1.0;
    int customizeCalls = 0;
    // In order: zoom out, zoom in, read the zoom, open the customiser. The lambdas hold references
    // to the locals above, which are declared before the view and so outlive it.
    ThemesPopoverActions actions{
        [&] { zoom = preview::nextZoomStep(false, zoom); },
        [&] { zoom = preview::nextZoomStep(true, zoom); },
        [&] { return zoom; },
        [&] { ++customizeCalls; },
    };
    // This name hides the fixture's recording host for the rest of the test; from here on `host`
    // is the window around the panel.
    Gtk::Window host;
    ThemesPopoverView view(*model, actions, clock);
    host.set_child(view);
    host.set_resizable(false);
    host.present();
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return view.get_width() > 0; }));
    EXPECT_EQ(view.get_width(), 286);
    ASSERT_EQ(view.gallery().cards().size(), 9u);
    // Reads the cards anew at each call, so it shows the selection at that moment. Collecting
    // names in a vector reveals two ringed cards as well as none.
    auto ringed = [&] {
        std::vector<std::string> names;
        for (auto* card : view.gallery().cards())
            if (card->isSelected()) names.push_back(card->preset().name);
        return names;
    };
    EXPECT_EQ(ringed(), std::vector<std::string>{"Original"});
    EXPECT_TRUE(view.appearanceButton().get_sensitive());
    EXPECT_EQ(view.appearanceButton().get_tooltip_text(), "Appearance: Automatic");

    click(view.zoomInButton());
    // A zoom of 1.0 is step 5, so one click gives step 6. The same click brings up the scale and
    // starts the timer that will hide it.
    EXPECT_EQ(view.state().zoomStep(), 6u);
    EXPECT_TRUE(view.state().showsScale());
    EXPECT_TRUE(savePicture(host, "themes-popover.png"));
    // Two seconds are enough for the hide timer, which runs inside advance(), so the next line can
    // check the result at once.
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(view.state().showsScale());

    // The button steps through the modes, and from automatic the next one is light.
    click(view.appearanceButton());
    EXPECT_EQ(model->appearance(), preview::AppearanceMode::light);

    // A card applies its preset; the ring and the appearance button follow.
    auto midnight = std::find_if(view.gallery().cards().begin(), view.gallery().cards().end(),
                                 [](auto* card) { return card->preset().name == "Midnight"; });
    // The iterator points to a card pointer, so the first star gives the pointer and the second
    // the card itself.
    click(**midnight);
    EXPECT_EQ(model->appliedPreset().name, "Midnight");
    EXPECT_EQ(ringed(), std::vector<std::string>{"Midnight"});
    // Midnight fixes the appearance, so the button has nothing to change and its tooltip gives the
    // reason.
    EXPECT_FALSE(view.appearanceButton().get_sensitive());
    EXPECT_EQ(view.appearanceButton().get_tooltip_text(),
              "This theme uses a fixed appearance. Choose Original to change it.");

    click(view.customizeButton());
    EXPECT_EQ(customizeCalls, 1);
    EXPECT_TRUE(savePicture(host, "themes-popover-midnight.png"));
}

TEST_F(ThemesPopoverTest, ClosingThePopoverCancelsTheHideAndReopeningReadsTheZoomAgain)
{
    concurrency::ManualClock clock;
    double zoom = 2.0;
    // The zoom-out and customise actions are empty because this test does not use those buttons.
    ThemesPopoverActions actions{[] {}, [&] { zoom = preview::nextZoomStep(true, zoom); }, [&] { return zoom; }, [] {}};
    Gtk::Window host;
    Gtk::MenuButton button;
    Gtk::Popover popover;
    ThemesPopoverView view(*model, actions, clock);
    popover.set_child(view);
    button.set_popover(popover);
    button.set_label("Themes");
    button.set_valign(Gtk::Align::START);
    button.set_halign(Gtk::Align::CENTER);
    host.set_child(button);
    host.set_default_size(400, 700);
    host.present();
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return host.is_active(); }));

    popover.popup();
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return view.get_mapped(); }));
    // 2.0 is step 10. The view must ask for the zoom when it is mapped, since the popover may be
    // opened long after it was built.
    EXPECT_EQ(view.state().zoomStep(), 10u) << "read when shown";
    click(view.zoomInButton());
    EXPECT_TRUE(view.state().showsScale());
    // One click leaves one hide timer waiting. The clock is not advanced in this test, so that
    // timer can go away just by being cancelled.
    EXPECT_EQ(clock.pendingTimers(), 1u);
    EXPECT_TRUE(savePicture(popover, "themes-popover-open.png"));

    popover.popdown();
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return !view.get_mapped(); }));
    // The clock has not moved, so closing must hide the scale itself. A timer left pending would
    // fire later on a view that is closed or open anew.
    EXPECT_FALSE(view.state().showsScale());
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // Changed while the popover is closed and without telling the view. Step 5 after reopening
    // shows that the zoom was read again and not remembered as 10 or 11.
    zoom = 1.0;
    popover.popup();
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return view.get_mapped(); }));
    EXPECT_EQ(view.state().zoomStep(), 5u);
    EXPECT_FALSE(view.state().showsScale());
    popover.popdown();
}

// The first drawing area under `widget`: the popover's dot scale.
GtkWidget* firstDrawingArea(GtkWidget* widget)
{
    // Searches depth first in child order, testing a widget before its children, and returns null
    // when a branch has none. The pointer is borrowed, so the caller must not release it.
    if (GTK_IS_DRAWING_AREA(widget)) return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = firstDrawingArea(child)) return found;
    return nullptr;
}

TEST_F(ThemesPopoverTest, TheDotScaleFillsFromTheZoomOutSide)
{
    struct Case {
        Gtk::TextDirection direction;
        const char* picture;
    };
    // A failed ASSERT returns from the test at once. Restoring the direction in a destructor
    // covers that way out too, and the direction is shared by the process, so later tests would
    // otherwise be laid out from right to left.
    struct DefaultDirection {
        ~DefaultDirection() { Gtk::Widget::set_default_direction(Gtk::TextDirection::LTR); }
    } restored;
    for (const auto& [direction, picture] : std::array<Case, 2>{{{Gtk::TextDirection::LTR, "themes-popover-ltr.png"},
                                                                  {Gtk::TextDirection::RTL, "themes-popover-rtl.png"}}}) {
        SCOPED_TRACE(picture);
        concurrency::ManualClock clock;
        double zoom = 1.0;
        ThemesPopoverActions actions{[] {}, [&] { zoom = preview::nextZoomStep(true, zoom); }, [&] { return zoom; },
                                     [] {}};
        // Widgets that set no direction of their own take the default.
        Gtk::Widget::set_default_direction(direction);
        Gtk::Window host;
        ThemesPopoverView view(*model, actions, clock);
        host.set_child(view);
        host.present();
        ASSERT_TRUE(pumpUntil(nullptr, [&] { return view.get_width() > 0; }));
        click(view.zoomInButton());
        // Step 6 lies inside the scale, so one end is filled and the other is not. At either
        // extreme the two ends could look alike.
        ASSERT_EQ(view.state().zoomStep(), 6u);
        GtkWidget* scale = firstDrawingArea(GTK_WIDGET(view.gobj()));
        ASSERT_NE(scale, nullptr);
        // The scale is drawn by itself below, and that needs a mapped widget with a size.
        ASSERT_TRUE(pumpUntil(nullptr, [&] { return gtk_widget_get_mapped(scale) && gtk_widget_get_width(scale) > 0; }));
        EXPECT_TRUE(savePicture(host, picture));

        // The zoom-out button's side is the start of the line, as in a level bar.
        const auto leftEdge = [&](Gtk::Widget& button) {
            // Both buttons are measured against the view, so their left edges share one origin and
            // can be compared.
            graphene_rect_t bounds{};
            EXPECT_TRUE(gtk_widget_compute_bounds(button.gobj(), GTK_WIDGET(view.gobj()), &bounds));
            return bounds.origin.x;
        };
        // The side is measured, not assumed from the direction. The next line then checks that the
        // buttons really were mirrored.
        const bool zoomOutOnTheLeft = leftEdge(view.zoomOutButton()) < leftEdge(view.zoomInButton());
        EXPECT_EQ(zoomOutOnTheLeft, direction == Gtk::TextDirection::LTR);
        GdkTexture* texture = sorvane::test::drawWidget(scale);
        ASSERT_NE(texture, nullptr);
        const int width = gdk_texture_get_width(texture);
        const int height = gdk_texture_get_height(texture);
        // Four bytes per pixel, rows packed without padding, which matches the stride of width * 4
        // given to the download.
        std::vector<guchar> pixels(std::size_t(width) * std::size_t(height) * 4);
        gdk_texture_download(texture, pixels.data(), std::size_t(width) * 4);
        g_object_unref(texture);
        // The opacity of the row's first and last dot, at their centres.
        const double dots = double(preview::kZoomSteps.size());
        // Dots are 5 wide with gaps of 5, and the row is centred. With 11 dots in a width of 125,
        // for example, the row takes 55 + 50 = 105, so 10 is left on each side and the first
        // centre is at 12.5, cut to 12.
        const int first = int((width - (dots * 5 + (dots - 1) * 5)) / 2 + 2.5);
        // The mirror image of the first centre: 125 - 1 - 12 = 112 in the same example, where the
        // last dot covers 110 to 115.
        const int last = width - 1 - first;
        const auto alphaAt = [&](int x) {
            // Takes the pixel in the middle row. The fourth byte, offset 3, is the alpha, so the
            // check does not depend on the theme's colours.
            return int(pixels[(std::size_t(height / 2) * std::size_t(width) + std::size_t(x)) * 4 + 3]);
        };
        const int zoomOutEnd = zoomOutOnTheLeft ? alphaAt(first) : alphaAt(last);
        const int zoomInEnd = zoomOutOnTheLeft ? alphaAt(last) : alphaAt(first);
        // A filled dot is more opaque than an empty one. Comparing the two ends with each other
        // avoids fixing exact alpha values here.
        EXPECT_GT(zoomOutEnd, zoomInEnd) << "zoom-out end " << zoomOutEnd << ", zoom-in end " << zoomInEnd;
    }
}

}  // namespace
}  // namespace sorvane::settings::ui

int main(int argc, char** argv)
{
    gtk_init();
    Gtk::init_gtkmm_internals();
    testing::InitGoogleTest(&argc, argv);
    // The result is zero when the tests passed and non-zero otherwise, and it becomes the exit
    // status that a test runner reads.
    return RUN_ALL_TESTS();
}
