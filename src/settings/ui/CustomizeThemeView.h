#pragma once

#include "settings/core/ThemeDraft.h"
#include "settings/core/ThemeSample.h"
#include "settings/ui/FormSection.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/colorbutton.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/switch.h>

#include <functional>
#include <vector>

namespace sorvane::settings {
class SettingsModel;
class SettingsHost;
}

namespace sorvane::settings::ui {

/// The theme customiser's content: a sample page showing the draft over the
/// form of every editing control. The draft is taken from the model once,
/// when the view is made; controls edit only the draft until commit().
/// The colour rows and their footer follow the model's committed appearance
/// live. Main thread; `model` outlives the view.
class CustomizeThemeView : public Gtk::Box {
public:
    CustomizeThemeView(SettingsModel& model, SettingsHost* host, bool sheetIsDark);
    ~CustomizeThemeView() override;

    const CustomizeThemeDraft& draft() const { return draft_; }
    /// Replaces the draft and shows it (what "Reset Theme" does).
    void setDraft(const CustomizeThemeDraft& draft);
    /// The sheet is now drawn light or dark: the sample takes that scheme's
    /// colours.
    void setSheetIsDark(bool dark);
    /// Writes the draft into the model in one coalesced batch.
    void commit();

    /// Puts the sheet's header bar at the top of the sample area.
    void setHeader(Gtk::Widget& header) { top_.prepend(header); }

    Gtk::Button& resetButton() { return reset_; }
    Gtk::Button& fontRow() { return fontRow_; }
    Gtk::Switch& boldSwitch() { return bold_; }
    Gtk::Switch& customizeSwitch() { return customize_; }
    bool showsFontList() const { return fontList_.get_reveal_child(); }
    /// The font list's row of `font`.
    Gtk::Button& fontChoice(preview::DocumentFontSetting font);
    /// The colour wells shown now, row by row.
    int colorWellCount() const;
    FormSection& colorsSection() { return *colorsSection_; }
    /// The paragraphs of the sample, as drawn.
    const std::vector<Gtk::Label*>& sampleParagraphs() const { return paragraphs_; }

private:
    void buildSample();
    void buildForm();
    void rebuildColorRows();
    void showDraft();
    void draftChanged();

    SettingsModel& model_;
    SettingsHost* host_;
    bool sheetIsDark_;
    CustomizeThemeDraft draft_;
    bool showing_ = false;

    Gtk::Box top_{Gtk::Orientation::VERTICAL, 16};
    Gtk::Box sample_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Label sampleHeading_;
    Gtk::Overlay paragraphOverlay_;
    Gtk::ScrolledWindow paragraphClip_;
    Gtk::Box paragraphRow_{Gtk::Orientation::HORIZONTAL, 24};
    Gtk::Box fade_;
    std::vector<Gtk::Label*> paragraphs_;
    Gtk::Separator divider_;
    Form form_;

    Gtk::Button fontRow_;
    Gtk::Label fontTitle_;
    Gtk::Image fontChevron_;
    Gtk::Revealer fontList_;
    Gtk::Box fontListBox_{Gtk::Orientation::VERTICAL, 0};
    std::vector<std::pair<preview::DocumentFontSetting, Gtk::Image*>> fontChecks_;
    std::vector<Gtk::Button*> fontChoices_;
    int colorWells_ = 0;
    Gtk::Switch bold_;
    Gtk::Switch customize_;
    Gtk::Revealer sliders_;
    Gtk::Box slidersBox_{Gtk::Orientation::VERTICAL, 10};
    struct SliderRow {
        LayoutSlider slider;
        Gtk::Scale* scale;
        Gtk::Label* value;
        sigc::connection connection;
    };
    std::vector<SliderRow> sliderRows_;
    FormSection* colorsSection_ = nullptr;
    std::vector<Gtk::Widget*> colorRowWidgets_;
    Gtk::Button reset_;
    sigc::connection boldConnection_;
    sigc::connection customizeConnection_;
    sigc::connection modelConnection_;
};

}  // namespace sorvane::settings::ui
