#pragma once

#include "editor/core/EditorHTML.h"
#include "platform/defaults/UserDefaults.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::editor {

/// The page configuration from the reader's settings: theme colours from
/// `settings` (the shared suite, else the standard defaults), the content
/// width from `standard`. A page background is the stored editor
/// background of that scheme, else its window background, else
/// "transparent"; a stored value that is not "#" with six or eight hex
/// digits never reaches the page. Null stores give the defaults. Any thread.
EditorHTML::Configuration makeEditorConfiguration(const platform::UserDefaults* settings,
                                                  const platform::UserDefaults* standard,
                                                  bool usesPageScrolling = false);

/// The text of "Vendor/CodeMirror/mdedit.min.js" in the resource folder, read
/// on first use and kept for the life of the process; empty when it is
/// missing or unreadable (the page then reports the missing editor). Any
/// thread.
const std::string& editorBundleScript();

/// The same for "Vendor/Mermaid/mermaid.min.js".
const std::string& mermaidBundleScript();

/// The editor page for a document: the configuration from the settings
/// stores of the running application, the kept scripts (Mermaid only when
/// asked for) and the document's folder as base. Any thread.
std::string makeEditorPage(std::string_view markdown, bool supportsMermaid,
                           const std::optional<std::filesystem::path>& baseFolder);

}  // namespace sorvane::editor
