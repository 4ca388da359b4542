/*
 * Reads the command line in one pass, then checks the combination of options once everything is
 * known, so "--data" and "--out" may come in either order. Each refusal sets the error text and
 * returns nothing.
 */
#include "glimpsa/host/HostOptions.h"

#include <string_view>

namespace sorvane::glimpsa::host {

std::optional<HostOptions> parseHostOptions(int argc, char** argv, std::string& error)
{
    HostOptions options;
    bool data = false;
    bool haveFile = false;
    std::optional<std::filesystem::path> out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--data") {
            data = true;
        } else if (argument == "--out") {
            if (i + 1 >= argc) {
                error = "--out needs a folder.";
                return std::nullopt;
            }
            // The next argument is the folder whatever it looks like, even one that starts with
            // "-".
            out = argv[++i];
        } else if (argument == "--") {
            // Lets a file name begin with a dash: "-- -notes.md" previews "-notes.md".
            if (i + 1 < argc && !haveFile) {
                options.file = argv[++i];
                haveFile = true;
            }
        } else if (argument.starts_with("-") || haveFile) {
            error = "Unexpected argument “" + std::string(argument) + "”.";
            return std::nullopt;
        } else {
            options.file = argv[i];
            haveFile = true;
        }
    }
    if (!haveFile) {
        error = "No file to preview.";
        return std::nullopt;
    }
    if (out && !data) {
        error = "--out only goes with --data.";
        return std::nullopt;
    }
    // A folder implies --data by now, so three modes cover all cases.
    options.mode = !data ? HostMode::view : out ? HostMode::dataFiles : HostMode::dataWindow;
    if (out) options.outFolder = *out;
    return options;
}

}  // namespace sorvane::glimpsa::host
