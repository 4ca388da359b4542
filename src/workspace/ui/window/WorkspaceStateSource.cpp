#include "workspace/ui/window/WorkspaceStateSource.h"

#include "platform/defaults/UserDefaults.h"
#include "workspace/models/LocalModelCatalog.h"
#include "workspace/state/gtk/GdkPasteboard.h"
#include "workspace/state/gtk/GtkFolderPicker.h"

#include <gdkmm/display.h>

namespace sorvane::workspace {

namespace {

// The state is made before the toolkit opens its display: the clipboard is
// looked up when something is copied.
class DefaultDisplayPasteboard final : public Pasteboard {
public:
    void setPlainText(std::string_view text) override
    {
        if (auto display = Gdk::Display::get_default()) GdkPasteboard(display).setPlainText(text);
    }
};

bool isAbsoluteAddress(const std::string& text)
{
    const auto colon = text.find("://");
    return colon != std::string::npos && colon > 0 && colon + 3 < text.size();
}

}  // namespace

std::vector<LocalModelDescriptor> acceptanceModelDescriptors(const WorkspaceLaunchOptions& options)
{
    std::vector<LocalModelDescriptor> descriptors;
    if (const auto* catalog = std::get_if<LocalModelCatalog>(&sharedLocalModelCatalog())) {
        descriptors = catalog->descriptors();
    }
    if (options.modelAcceptance && isAbsoluteAddress(options.modelAcceptance->downloadBase)) {
        for (auto& descriptor : descriptors) descriptor.downloadBaseURL = options.modelAcceptance->downloadBase;
    }
    return descriptors;
}

std::shared_ptr<WorkspaceState> makeProgramWorkspaceState(concurrency::MainLoop& main,
                                                          const WorkspaceLaunchOptions& options)
{
    auto dependencies = WorkspaceStateDependencies::standard();
    dependencies.folderPicker = std::make_shared<GtkFolderPicker>();
    dependencies.pasteboard = std::make_shared<DefaultDisplayPasteboard>();
    std::optional<std::filesystem::path> modelRoot;
    if (options.modelAcceptance) modelRoot = std::filesystem::path(options.modelAcceptance->modelsFolder);
    return WorkspaceState::create(main,
                                  SettingsStore(platform::openDefaultsDomain(platform::kApplicationDefaultsDomain)),
                                  std::make_shared<FolderAccess>(), WorkspaceLibrary::Configuration::standard({}),
                                  nullptr, {}, modelRoot, acceptanceModelDescriptors(options), nullptr,
                                  std::move(dependencies));
}

}  // namespace sorvane::workspace
