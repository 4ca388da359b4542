/*
 * Turns the command-line words into either a filled request or a problem followed by the usage
 * line. The words are read in one walk that ends at the first problem. After that walk the folder
 * is checked on disk, and its path is made absolute and normalized.
 */
#include "ProbeArguments.h"

#include <system_error>

namespace sorvane::tools::probe {

namespace {

constexpr const char* kUsage = "usage: workspace-probe --library DIR [--query TEXT] [--watch]";

ProbeUsageError usage(const std::string& problem)
{
    return {problem + "\n" + kUsage};
}

}  // namespace

std::variant<ProbeArguments, ProbeUsageError> parseProbeArguments(const std::vector<std::string>& arguments)
{
    ProbeArguments parsed;
    std::optional<std::filesystem::path> library;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--watch") {
            parsed.watch = true;
        } else if (argument == "--library" || argument == "--query") {
            if (at + 1 >= arguments.size()) return usage(argument + " needs a value");
            // The next word is the value whatever it looks like: --query --watch asks for the text
            // "--watch" and leaves watching off.
            const std::string& value = arguments[++at];
            if (argument == "--library") {
                if (library) return usage("--library given twice");
                library = value;
            } else {
                if (parsed.query) return usage("--query given twice");
                parsed.query = value;
            }
        } else {
            return usage("unknown argument: " + argument);
        }
    }
    if (!library || library->empty()) return usage("--library is required");
    std::error_code error;
    if (!std::filesystem::is_directory(*library, error)) {
        return usage("not a folder: " + library->string());
    }
    parsed.library = std::filesystem::absolute(*library, error).lexically_normal();
    if (error) return usage("not a folder: " + library->string());
    // A trailing slash leaves the last part empty, so /a/b/ becomes /a/b; the root stays as it is,
    // being its own parent.
    if (!parsed.library.has_filename()) parsed.library = parsed.library.parent_path();
    return parsed;
}

}  // namespace sorvane::tools::probe
