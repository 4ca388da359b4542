#pragma once

#include <filesystem>
#include <functional>

namespace sorvane::platform {

/// How a reveal went.
enum class RevealOutcome {
    shownInFileManager,  ///< the file manager took the file to show it selected
    folderOpened,        ///< no file manager answered; the file's folder was opened
    failed,              ///< neither worked
};

/// Shows `file` selected in the desktop's file manager: the
/// org.freedesktop.FileManager1 ShowItems call with the file's URI on the
/// session bus. When no file manager owns that name (or the call fails) the
/// file's folder is opened with its default handler through GIO. No shell
/// and no child process of ours is involved, so any path is safe. Returns at
/// once; `done`, when given, runs on the thread-default main context of the
/// caller (the main thread) with the outcome.
void revealInFileManager(const std::filesystem::path& file, std::function<void(RevealOutcome)> done = {});

}  // namespace sorvane::platform
