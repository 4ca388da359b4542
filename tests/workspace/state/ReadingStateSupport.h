#pragma once

#include "WorkspaceStateHarness.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sorvane::workspace::test {

/// What coreutils prints for `printf %s TEXT | base64 -w0`.
std::string coreutilsBase64(const std::string& text);

/// The bytes stored under `key` as text; empty when nothing is stored.
std::string storedText(platform::UserDefaults& defaults, const std::string& key);

/// A golden file of this folder's "golden" directory, without its final
/// line break.
std::string goldenText(const std::string& name);

/// Makes each file (with a line of text) under `root`.
void writeFiles(const std::filesystem::path& root, const std::vector<std::string>& ids);

}  // namespace sorvane::workspace::test
