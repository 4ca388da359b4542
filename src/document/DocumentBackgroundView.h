#pragma once

#include <gtkmm/cssprovider.h>
#include <gtkmm/picture.h>
#include <gtkmm/widget.h>

#include <functional>
#include <optional>

namespace sorvane::document {

/// Where a web view sits inside the preview pane.
struct WebViewFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WebViewFrame&) const = default;
};

/// The preview pane's root: it paints the page background around the
/// reading column and places the web view in it (full width, or from half
/// the zoomed column left of the centre, never past the leading edge, always
/// to the trailing edge), with an optional picture lying exactly over the
/// web view. Main thread.
class DocumentBackgroundView : public Gtk::Widget {
public:
    /// `webView` becomes this widget's child.
    explicit DocumentBackgroundView(GtkWidget* webView);
    ~DocumentBackgroundView() override;

    void setLayout(bool fullWidth, double zoom);
    const WebViewFrame& webViewFrame() const { return webViewFrame_; }

    /// Lays `picture` over the web view (replacing any earlier one); null
    /// removes it.
    void setOverlay(Gtk::Picture* picture);
    bool hasOverlay() const { return overlay_ != nullptr; }

    /// The page background: a colour, or nothing for the theme's own.
    void setBackgroundCss(const std::string& color);

    /// Called at every allocation, before the children are placed, with
    /// the web view's new frame.
    std::function<void(const WebViewFrame&)> willPlaceWebView;
    /// A wheel or touchpad scroll over the pane outside the web view (the
    /// margins beside a centred page), in pixels; answers whether it was
    /// taken. The web view handles the scrolls over itself.
    std::function<bool(double dx, double dy)> scrollOverMargins;

    /// Pixels one wheel step scrolls, as WebKitGTK scrolls its page.
    static constexpr double kPixelsPerWheelStep = 40;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    GtkWidget* webView_;
    Gtk::Picture* overlay_ = nullptr;
    Glib::RefPtr<Gtk::CssProvider> style_;
    bool fullWidth_ = false;
    double zoom_ = 1;
    WebViewFrame webViewFrame_;
};

}  // namespace sorvane::document
