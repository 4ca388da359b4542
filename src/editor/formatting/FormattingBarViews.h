#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <string>
#include <vector>

namespace sorvane::editor::formatting {

// ---- Building blocks of the formatting bar ------------------------------------
//
// The bar's buttons sit in rounded groups floating over the editor; the look
// comes from the style sheet these helpers install once per display. Main
// thread.

/// The height of every bar control and group, in pixels.
inline constexpr int kFormattingControlHeight = 28;

/// Gives a bar button its flat look, its tooltip (also its accessible
/// label) and a fixed width; the height is 28.
void configureFormattingButton(Gtk::Button& button, const std::string& toolTip, int width);

/// A rounded group around `views` in display order, never wider than they
/// are, showing the arrow pointer over itself whatever the editor below
/// would show. The group is managed by its parent once added.
class FormattingGlassView : public Gtk::Box {
public:
    explicit FormattingGlassView(const std::vector<Gtk::Widget*>& views);
};

/// Two icons side by side, `spacing` apart and centred on each other
/// vertically (an icon and its chevron).
Gtk::Box* joinedImage(const std::string& firstIcon, const std::string& secondIcon, int spacing);

/// The text-style button: the heading title and a chevron as one centred
/// group, 5 pixels apart.
class FormattingHeadingButton : public Gtk::Button {
public:
    FormattingHeadingButton();

    /// Shows "Body" for 0 or "Heading <level>" and widens the button to fit
    /// its content plus 12, never below 70.
    void applyHeadingTitle(int level);
    int level() const { return level_; }
    std::string title() const { return title_.get_text(); }

private:
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 5};
    Gtk::Label title_;
    Gtk::Image chevron_;
    int level_ = 0;
};

/// Installs the bar's and the popovers' style sheet and the icon folder of
/// the shipped icons for the default display, once.
void installFormattingStyle();

}  // namespace sorvane::editor::formatting
