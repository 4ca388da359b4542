/*
 * Joins an outline and a file tree in one stack and keeps the toggle buttons, the visible page and
 * the stored mode in step. Text pushed through update() is either parsed at once or parsed on a
 * worker, whose result comes back to the main loop. A growing request number and a shared life
 * flag decide there whether the result may still be shown. The file tree is made late, so the
 * project folder and current file are remembered here and handed to it when it appears.
 */
#include "panels/gtk/DocumentSidebar.h"

#include "panels/core/MarkdownTOC.h"
#include "panels/core/SidebarFolder.h"
#include "panels/gtk/PanelStyle.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/l10n/Localization.h"
#include "platform/log/Logger.h"

#include <asio/post.hpp>

namespace sorvane::panels {

namespace {
constexpr std::string_view kModeKey = "Sidebar.Mode";

const platform::Logger& sidebarLog()
{
    static const platform::Logger logger{platform::appSubsystem(), "sidebar"};
    return logger;
}
}

DocumentSidebar::DocumentSidebar(concurrency::Clock& clock, std::shared_ptr<platform::UserDefaults> defaults)
    : Gtk::Box(Gtk::Orientation::VERTICAL), clock_(clock), defaults_(std::move(defaults))
{
    add_css_class("document-sidebar");
    set_focusable(false);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    buttons->add_css_class("linked");
    buttons->set_halign(Gtk::Align::CENTER);
    buttons->set_margin(6);
    outlineButton_.set_label(platform::localized("Outline", "Sidebar mode"));
    filesButton_.set_label(platform::localized("Files", "Sidebar mode"));
    filesButton_.set_group(outlineButton_);
    for (Gtk::ToggleButton* b : {&outlineButton_, &filesButton_}) {
        b->set_focusable(false);
        buttons->append(*b);
    }
    append(*buttons);
    outlineButton_.signal_toggled().connect([this] {
        // In a radio group one click toggles both buttons; the get_active() test lets just the one
        // switched on set the mode.
        if (!switching_ && outlineButton_.get_active()) setMode(SidebarMode::outline);
    });
    filesButton_.signal_toggled().connect([this] {
        if (!switching_ && filesButton_.get_active()) setMode(SidebarMode::files);
    });

    stack_.set_vexpand(true);
    stack_.add(outline_, "outline");
    append(stack_);
    outline_.onSelectHeading = [this](std::int64_t id, std::int64_t line) {
        if (onSelectHeading) onSelectHeading(id, line);
    };

    // Anything but a stored 1, including no value or no defaults at all, starts in outline mode.
    const std::int64_t stored = defaults_ ? defaults_->integerValue(kModeKey).value_or(0) : 0;
    const SidebarMode initial = stored == 1 ? SidebarMode::files : SidebarMode::outline;
    mode_ = initial;
    // Calls show() and not setMode(), which would return early because mode_ already has this
    // value.
    show(initial);
}

ProjectNavigatorView& DocumentSidebar::navigator()
{
    if (!navigator_) {
        navigator_ = std::make_unique<ProjectNavigatorView>(clock_);
        navigator_->onSelectFile = [this](const std::filesystem::path& file) {
            if (onSelectFile) onSelectFile(file);
        };
        // Folder and file may have been set while there was no tree to receive them, so the new
        // one catches up here.
        navigator_->setRoot(projectFolder_);
        navigator_->setCurrentFile(currentFile_);
        stack_.add(*navigator_, "files");
    }
    return *navigator_;
}

void DocumentSidebar::show(SidebarMode mode)
{
    // set_active() runs the toggled handlers before it returns; the flag keeps them from calling
    // setMode() for a change made by code.
    switching_ = true;
    (mode == SidebarMode::files ? filesButton_ : outlineButton_).set_active(true);
    switching_ = false;
    // The "files" page must be in the stack before it can be made visible by name.
    if (mode == SidebarMode::files) navigator();
    stack_.set_visible_child(mode == SidebarMode::files ? "files" : "outline");
}

void DocumentSidebar::setMode(SidebarMode mode)
{
    // Choosing the current mode again writes nothing to the defaults and reports nothing.
    if (mode == mode_) return;
    mode_ = mode;
    show(mode);
    if (defaults_) defaults_->setInteger(kModeKey, static_cast<std::int64_t>(mode));
    if (onModeChanged) onModeChanged(mode);
}

// Tells outline jobs still waiting for the main loop that `this` must not be touched.
DocumentSidebar::~DocumentSidebar() { *alive_ = false; }

void DocumentSidebar::update(const std::string& markdown, const std::string& fileName,
                             const std::optional<std::filesystem::path>& file, bool synchronously)
{
    currentFile_ = file;
    if (navigator_) navigator_->setCurrentFile(file);
    const auto fileURL =
        file ? std::optional<std::string>("file://" + std::filesystem::absolute(*file).lexically_normal().string())
             : std::nullopt;
    // Counted up before either path is taken, so a synchronous update also makes a worker result
    // still under way out of date.
    const std::uint64_t request = ++outlineRequest_;
    if (!outlineLoop_ || synchronously) {
        isOutlinePending_ = false;
        outline_.update(markdown, fileName, fileURL);
        return;
    }
    // The shortcut holds just while nothing is pending. The number above has already outdated a
    // pending job, so returning then would leave the outline waiting for a result that gets
    // dropped.
    if (!isOutlinePending_ && outline_.state().wouldKeep(markdown, fileName, fileURL)) return;
    // A big document's headings take a parse of the whole text; the page's
    // update, also waiting for the main loop, must not queue behind it.
    if (!isOutlinePending_) headingMarkedMeanwhile_.reset();
    isOutlinePending_ = true;
    // The job owns copies of the text and names. It carries `this` along but uses it only in the
    // main-loop part, after the life check.
    asio::post(concurrency::workerExecutor(), [markdown, fileName, fileURL, request, loop = outlineLoop_,
                                               alive = std::weak_ptr<bool>(alive_), this] {
        std::vector<TOCItem> items;
        try {
            items = MarkdownTOC::items(markdown);
        } catch (const std::exception& error) {
            // Nothing may leave a worker thread; the outline shows no headings.
            sidebarLog().error("Finding the outline's headings failed: {}", error.what());
        }
        loop->post(concurrency::MainJob([markdown, items = std::move(items), fileName, fileURL, request, alive, this] {
            const auto living = alive.lock();
            // The life test must come first, since reading outlineRequest_ already goes through
            // `this`. If texts 4 and 5 are both under way, 4 finds outlineRequest_ at 5 and is
            // dropped.
            if (!living || !*living || request != outlineRequest_) return;
            isOutlinePending_ = false;
            outline_.update(markdown, items, fileName, fileURL);
            // The outer optional says whether a mark was set while waiting, the inner one which;
            // an empty inner value clears the mark.
            if (headingMarkedMeanwhile_) outline_.selectHeading(*headingMarkedMeanwhile_);
            headingMarkedMeanwhile_.reset();
        }));
    });
}

void DocumentSidebar::selectHeading(std::optional<std::int64_t> id)
{
    // Remembered as well as applied, because the headings shown now are about to be replaced.
    if (isOutlinePending_) headingMarkedMeanwhile_ = id;
    outline_.selectHeading(id);
}

void DocumentSidebar::setProjectFolder(const std::optional<std::filesystem::path>& folder)
{
    projectFolder_ = folder;
    if (navigator_) {
        navigator_->setRoot(folder);
        // The current file is handed over again after the new root, in the same order as in
        // navigator().
        navigator_->setCurrentFile(currentFile_);
    }
}

void DocumentSidebar::refreshRowColors(bool dark)
{
    const auto colors = preview::loadThemeColors(themeDefaults_.get());
    setMarkedRowColor(colors.color(preview::ThemeColorSlot::linkColor,
                                   dark ? preview::ThemeColorScheme::dark : preview::ThemeColorScheme::light));
}

std::optional<std::filesystem::path> DocumentSidebar::pendingFolderURL() const
{
    // Qualified because the member function's name hides the free function of the same name.
    return panels::pendingFolderURL(projectFolder_, currentFile_);
}

}  // namespace sorvane::panels
