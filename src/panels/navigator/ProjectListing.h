#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sorvane::panels {

/// One entry of a project folder: a folder (a real one, not a link to one)
/// or a Markdown file.
struct ProjectEntry {
    std::filesystem::path path;
    bool isDirectory = false;
    bool operator==(const ProjectEntry&) const = default;
};

/// The shown entries of `folder`: no dot names; folders (links are never
/// followed, so a link to a folder is no folder) and files with a Markdown
/// extension in any case. Folders come first, then files, each in the file
/// manager's order of names (numbers by value). Empty when the folder cannot
/// be read.
std::vector<ProjectEntry> listProjectFolder(const std::filesystem::path& folder);

/// Whether `a` sorts before `b` by name in the file manager's order.
bool namesInOrder(const std::string& a, const std::string& b);

/// A file name as text to show: valid UTF-8, with each byte of another
/// encoding shown as a replacement character. The path itself is unchanged.
std::string displayName(const std::string& name);

}  // namespace sorvane::panels
