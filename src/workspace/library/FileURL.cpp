/*
 * Gives paths one textual form, so that they can be compared as strings.
 */
#include "workspace/library/FileURL.h"

namespace sorvane::workspace {

std::filesystem::path standardizedFileURL(const std::filesystem::path& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    auto normal = absolute.lexically_normal();
    // "/a/b/" has an empty filename and becomes "/a/b"; "/" has no relative part and stays.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

}  // namespace sorvane::workspace
