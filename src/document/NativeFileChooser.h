#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

typedef struct _GtkFileChooserNative GtkFileChooserNative;

namespace sorvane::document {

/// Shows a prepared native chooser and takes ownership of it. `answer` gets
/// the chosen path, or nothing when the user cancels; it is not called once
/// `alive` has expired (its owner is gone).
void showNativeFileChooser(GtkFileChooserNative* chooser, std::weak_ptr<char> alive,
                           std::function<void(std::optional<std::filesystem::path>)> answer);

}  // namespace sorvane::document
