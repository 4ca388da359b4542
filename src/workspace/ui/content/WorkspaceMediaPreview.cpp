#include "workspace/ui/content/WorkspaceMediaPreview.h"

#include "platform/concurrency/ThreadPool.h"
#include "workspace/ui/content/ImageDecoding.h"
#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceSymbols.h"
#include "workspace/ui/style/WorkspaceText.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include <asio/post.hpp>

#include <sys/stat.h>

namespace sorvane::workspace::ui {

/// One image load, owned by the preview while it is the newest.
struct WorkspaceMediaPreview::Load {
    GCancellable* cancellable = g_cancellable_new();
    ~Load() { g_object_unref(cancellable); }
};

WorkspaceMediaPreview::WorkspaceMediaPreview()
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-media-preview");
    set_size_request(-1, kHeight);
    set_overflow(Gtk::Overflow::HIDDEN);
    surface_.add_css_class("workspace-media-preview");
    set_child(surface_);
    spinner_.set_halign(Gtk::Align::CENTER);
    spinner_.set_valign(Gtk::Align::CENTER);
    picture_.set_content_fit(Gtk::ContentFit::CONTAIN);
    picture_.add_css_class("workspace-media-picture");
    picture_.set_overflow(Gtk::Overflow::HIDDEN);
    picture_.set_can_shrink(true);
    video_.set_autoplay(false);
    video_.set_hexpand(true);
    video_.set_vexpand(true);
    videoBox_.set_child(video_);
    // GTK's player has no full-screen control of its own.
    auto* full = Gtk::make_managed<Gtk::Button>();
    full->set_icon_name(workspaceIconName("arrow.up.left.and.arrow.down.right"));
    full->set_tooltip_text("全屏");
    full->set_halign(Gtk::Align::END);
    full->set_valign(Gtk::Align::START);
    full->set_margin_top(8);
    full->set_margin_end(8);
    full->add_css_class("osd");
    full->signal_clicked().connect([this] { showFullScreen(); });
    videoBox_.add_overlay(*full);
    placeholder_.set_halign(Gtk::Align::CENTER);
    placeholder_.set_valign(Gtk::Align::CENTER);
}

WorkspaceMediaPreview::~WorkspaceMediaPreview()
{
    if (load_) g_cancellable_cancel(load_->cancellable);
    if (fullScreen_) fullScreen_->destroy();
}

void WorkspaceMediaPreview::setLayer(Gtk::Widget* layer, Showing showing)
{
    showing_ = showing;
    if (layer_ == layer) return;
    if (layer_) remove_overlay(*layer_);
    layer_ = layer;
    if (layer_) add_overlay(*layer_);
}

void WorkspaceMediaPreview::update(const WorkspaceDocument& item, std::optional<double> seekTo,
                                   SeekConsumed onSeekConsumed)
{
    setAccessibleLabel(*this, item.title + "，媒体预览");
    const bool image = item.fileURL && item.kind == WorkspaceMedia::image;
    const bool video = item.fileURL && item.kind == WorkspaceMedia::video;
    if (!image && !video) {
        leave();
        file_.reset();
        if (load_) g_cancellable_cancel(load_->cancellable);
        load_.reset();
        showPlaceholder(item);
        return;
    }
    // An image takes the place of a video: the video stops with its player.
    if (image) leave();
    const bool sameFile = file_ && *file_ == *item.fileURL && kind_ == item.kind;
    file_ = item.fileURL;
    kind_ = item.kind;
    if (image) {
        if (!sameFile) startImageLoad(*item.fileURL);
        return;
    }
    // A picture still being decoded is no longer wanted.
    if (load_) g_cancellable_cancel(load_->cancellable);
    load_.reset();
    spinner_.stop();
    // The player's pipeline would wait in a pipe's open for a writer, and
    // dropping the player then waits for the pipeline: a pipe or a device in
    // the file's place never gets a player.
    if (struct stat info {}; ::stat(item.fileURL->c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        leave();
        file_.reset();
        showPlaceholder(item);
        return;
    }
    auto player = coordinator_->player(*item.fileURL);
    if (video_.get_media_stream() != player) video_.set_media_stream(player);
    setLayer(&videoBox_, Showing::video);
    coordinator_->seek(seekTo, std::move(onSeekConsumed));
}

void WorkspaceMediaPreview::leave()
{
    if (!coordinator_->currentPlayer()) return;
    coordinator_->currentPlayer()->pause();
    video_.set_media_stream({});
    if (fullScreen_) {
        fullScreen_->unset_child();
        fullScreen_->hide();
    }
    coordinator_ = std::make_unique<WorkspaceVideoSeekCoordinator>();
    if (kind_ == WorkspaceMedia::video) file_.reset();
}

void WorkspaceMediaPreview::showPlaceholder(const WorkspaceDocument& item)
{
    while (auto* child = placeholder_.get_first_child()) placeholder_.remove(*child);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name(workspaceIconName(item.symbol.empty() ? "photo" : item.symbol));
    symbol->set_pixel_size(48);
    symbol->add_css_class("workspace-secondary");
    placeholder_.append(*symbol);
    auto* title = makePlainLabel(item.title, {"workspace-size-16"});
    title->set_halign(Gtk::Align::CENTER);
    placeholder_.append(*title);
    auto* caption = makePlainLabel(item.kind == WorkspaceMedia::video ? "视频预览示意 · 02:14 / 06:30" : "图片预览示意",
                                   {"workspace-size-12", "workspace-secondary"});
    caption->set_halign(Gtk::Align::CENTER);
    placeholder_.append(*caption);
    setLayer(&placeholder_, Showing::placeholder);
}

void WorkspaceMediaPreview::startImageLoad(const std::filesystem::path& file)
{
    // The newest load wins: the earlier one is cancelled and its result dropped.
    if (load_) g_cancellable_cancel(load_->cancellable);
    load_ = std::make_shared<Load>();
    if (showing_ != Showing::image) {
        spinner_.start();
        setLayer(&spinner_, Showing::spinner);
    }
    const int scale = std::max(1, get_scale_factor());
    const int width = std::max(get_width(), 640) * scale;
    const int height = kHeight * scale;
    // The preview alone owns the load: when it is superseded or the preview
    // goes, the weak reference finds nothing and the result is dropped.
    std::weak_ptr<Load> current = load_;
    GCancellable* cancellable = G_CANCELLABLE(g_object_ref(load_->cancellable));
    auto* self = this;
    // Someone is looking at the spinner: the decode does not queue behind a
    // library's indexing on the shared workers.
    asio::post(concurrency::interactiveExecutor(), [file, width, height, current, cancellable, self] {
        auto pixbuf = decodeImageToFit(file, width, height, cancellable);
        g_object_unref(cancellable);
        // Always a later turn of the main loop: invoking the default context
        // would run this on the worker whenever the main loop is between
        // turns.
        Glib::signal_idle().connect_once([pixbuf, current, self] {
            auto load = current.lock();
            if (!load || g_cancellable_is_cancelled(load->cancellable)) return;
            self->spinner_.stop();
            if (pixbuf) {
                self->picture_.set_pixbuf(pixbuf);
                self->setLayer(&self->picture_, Showing::image);
            } else {
                WorkspaceDocument placeholder;
                placeholder.kind = WorkspaceMedia::image;
                placeholder.symbol = "photo";
                placeholder.title = self->file_ ? self->file_->filename().string() : std::string();
                self->showPlaceholder(placeholder);
            }
        }, Glib::PRIORITY_DEFAULT);
    });
}

void WorkspaceMediaPreview::showFullScreen()
{
    auto stream = video_.get_media_stream();
    if (!stream) return;
    if (!fullScreen_) {
        fullScreen_ = std::make_unique<Gtk::Window>();
        fullScreen_->set_title("视频");
        fullScreen_->signal_close_request().connect(
            [this] {
                fullScreen_->hide();
                return true;
            },
            false);
    }
    auto* picture = Gtk::make_managed<Gtk::Picture>();
    picture->set_paintable(stream);
    picture->set_content_fit(Gtk::ContentFit::CONTAIN);
    fullScreen_->set_child(*picture);
    fullScreen_->fullscreen();
    fullScreen_->present();
}

}  // namespace sorvane::workspace::ui
