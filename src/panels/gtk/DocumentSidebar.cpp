#include "panels/gtk/DocumentSidebar.h"

#include "panels/core/SidebarFolder.h"
#include "panels/gtk/PanelStyle.h"
#include "platform/l10n/Localization.h"

namespace sorvane::panels {

namespace {
constexpr std::string_view kModeKey = "Sidebar.Mode";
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

    const std::int64_t stored = defaults_ ? defaults_->integerValue(kModeKey).value_or(0) : 0;
    const SidebarMode initial = stored == 1 ? SidebarMode::files : SidebarMode::outline;
    mode_ = initial;
    show(initial);
}

ProjectNavigatorView& DocumentSidebar::navigator()
{
    if (!navigator_) {
        navigator_ = std::make_unique<ProjectNavigatorView>(clock_);
        navigator_->onSelectFile = [this](const std::filesystem::path& file) {
            if (onSelectFile) onSelectFile(file);
        };
        navigator_->setRoot(projectFolder_);
        navigator_->setCurrentFile(currentFile_);
        stack_.add(*navigator_, "files");
    }
    return *navigator_;
}

void DocumentSidebar::show(SidebarMode mode)
{
    switching_ = true;
    (mode == SidebarMode::files ? filesButton_ : outlineButton_).set_active(true);
    switching_ = false;
    if (mode == SidebarMode::files) navigator();
    stack_.set_visible_child(mode == SidebarMode::files ? "files" : "outline");
}

void DocumentSidebar::setMode(SidebarMode mode)
{
    if (mode == mode_) return;
    mode_ = mode;
    show(mode);
    if (defaults_) defaults_->setInteger(kModeKey, static_cast<std::int64_t>(mode));
    if (onModeChanged) onModeChanged(mode);
}

void DocumentSidebar::update(const std::string& markdown, const std::string& fileName,
                             const std::optional<std::filesystem::path>& file)
{
    currentFile_ = file;
    if (navigator_) navigator_->setCurrentFile(file);
    outline_.update(markdown, fileName,
                    file ? std::optional<std::string>("file://" + std::filesystem::absolute(*file).lexically_normal().string())
                         : std::nullopt);
}

void DocumentSidebar::setProjectFolder(const std::optional<std::filesystem::path>& folder)
{
    projectFolder_ = folder;
    if (navigator_) {
        navigator_->setRoot(folder);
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
    return panels::pendingFolderURL(projectFolder_, currentFile_);
}

}  // namespace sorvane::panels
