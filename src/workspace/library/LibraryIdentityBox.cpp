/*
 * Keeps the open library's folder and its normalized path behind one mutex, setting and clearing
 * both together.
 */
#include "workspace/library/LibraryIdentityBox.h"

#include "workspace/library/FileURL.h"

namespace sorvane::workspace {

void LibraryIdentityBox::set(const std::filesystem::path& rootURL)
{
    // Worked out before locking, so readers wait only for the assignments.
    auto path = standardizedFileURL(rootURL).string();
    const std::lock_guard guard(lock_);
    rootPath_ = std::move(path);
    rootURL_ = rootURL;
}

void LibraryIdentityBox::clear()
{
    const std::lock_guard guard(lock_);
    rootPath_.reset();
    rootURL_.reset();
}

std::optional<std::string> LibraryIdentityBox::rootPath() const
{
    const std::lock_guard guard(lock_);
    return rootPath_;
}

std::optional<std::filesystem::path> LibraryIdentityBox::rootURL() const
{
    const std::lock_guard guard(lock_);
    return rootURL_;
}

std::optional<std::filesystem::path> LibraryIdentityBox::rootURL(std::string_view path) const
{
    const std::lock_guard guard(lock_);
    // Compares exact text, so callers must pass the normalized path; the lock ties the returned
    // root to it.
    if (rootPath_ && *rootPath_ == path) return rootURL_;
    return std::nullopt;
}

}  // namespace sorvane::workspace
