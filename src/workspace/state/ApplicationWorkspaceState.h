#pragma once

#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "workspace/library/WorkspaceLibrary.h"
#include "workspace/models/LocalModelDescriptor.h"
#include "workspace/state/FolderPicker.h"
#include "workspace/state/Pasteboard.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/state/WorkspaceStateModelServices.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

class ModelServiceBridge;

/// The two values behind the model acceptance launch option: where the model
/// store keeps its files, and the address every built-in model downloads from.
struct ModelAcceptance {
    std::filesystem::path modelsDirectory;
    std::string downloadBaseURL;
};

/// What the program passes on when it builds its workspace state. Every field
/// may stay empty: a probe without a display gives no ports and no bridge.
struct ApplicationWorkspaceStateOptions {
    /// The folder chooser and clipboard of the workspace window.
    std::shared_ptr<FolderPicker> folderPicker;
    std::shared_ptr<Pasteboard> pasteboard;
    /// The model service bridge of the process; it must outlive the state.
    ModelServiceBridge* modelBridge = nullptr;
    std::optional<ModelAcceptance> modelAcceptance;
    /// How the open document is watched for changes; none: a GIO file monitor.
    WorkspaceLibrary::WatchFileFunction watchFile;
    /// Where the settings live; none: the application's defaults domain. A
    /// developer tool passes a store of its own so that it never changes the
    /// program's saved library.
    std::shared_ptr<platform::UserDefaults> defaults;
};

/// The program's workspace state and the view of it the model bridge works
/// on. Main thread.
struct ApplicationWorkspaceState {
    std::shared_ptr<WorkspaceState> state;
    /// Held here because the state's caption refresh binding holds it weakly.
    std::shared_ptr<WorkspaceStateModelServices> modelServices;
    ModelServiceBridge* modelBridge = nullptr;

    /// Lets the bridge make the runtimes of the models that are ready and
    /// installs the state's caption refresh binding; nothing without a bridge.
    /// The window calls it after loading the stored settings, before
    /// restoring the session.
    void activateReadyModels();
};

/// The built-in model catalog (or the one $SORVANE_MODEL_CATALOG names), with
/// every download address replaced by the acceptance address when given. A
/// catalog that cannot be read gives no models; the reason is logged.
std::vector<LocalModelDescriptor> applicationModelDescriptors(const std::optional<ModelAcceptance>& acceptance);

/// Builds the program's workspace state with the real services: the
/// application's defaults domain (unless the options give a store), a new folder access, the standard library
/// configuration, the desktop keyring for the secrets, the git cloner with a
/// limit of 300 seconds, the project-star service over `gh`, the model
/// catalog and store (of the acceptance option when given), and for the
/// automatic sync a clock that counts the time the machine sleeps, on
/// `main`'s context. Starts nothing; `main` must outlive the state.
ApplicationWorkspaceState createApplicationWorkspaceState(concurrency::GLibMainLoop& main,
                                                          ApplicationWorkspaceStateOptions options = {});

}  // namespace sorvane::workspace
