/*
 * Runs a preview plug-in on one file from the command line: it parses the options, finds a plug-in
 * that handles the file, loads it and then follows the chosen mode. The data-files mode calls the
 * plug-in and writes its reply to a folder, while the two window modes hand over to their own run
 * functions. Bad options exit with 2, other failures here with 1.
 */
#include "glimpsa/host/HostOptions.h"
#include "glimpsa/host/HostWindows.h"
#include "glimpsa/host/LoadedPlugin.h"
#include "glimpsa/host/ReplyFiles.h"
#include "platform/graphics/ProcessorRendering.h"
#include "platform/paths/XdgPaths.h"

#include <cstdio>

namespace {

using namespace sorvane::glimpsa::host;

int fail(const std::string& message, int status = 1)
{
    std::fprintf(stderr, "glimpsa-host: %s\n", message.c_str());
    return status;
}

int writeDataReply(const LoadedPlugin& plugin, const HostOptions& options)
{
    // Named local, because the environment keeps a bare pointer to its characters during the call.
    const std::string appGroup = plugin.description().appGroup;
    GlimpsaEnvironment environment{appGroup.empty() ? nullptr : appGroup.c_str(), nullptr, nullptr};
    char* error = nullptr;
    GlimpsaReply* reply = plugin.provideReply(options.file.c_str(), &environment, &error);
    if (!reply) {
        // Copies the text before the plug-in frees it, and covers a failure that came without a
        // message.
        const std::string message = error ? error : "The preview failed.";
        plugin.freeString(error);
        return fail(message);
    }
    const auto status = writeReplyFiles(*reply, options.outFolder);
    // Freed before the status is looked at, so a failed write releases the reply too.
    plugin.freeReply(reply);
    return status ? 0 : fail(status.error().message);
}

}  // namespace

int main(int argc, char** argv)
{
    sorvane::platform::preferProcessorRenderingWithoutGraphicsDevice();
    sorvane::platform::dropRelativeBaseDirectoryVariables();
    std::string error;
    const auto options = parseHostOptions(argc, argv, error);
    if (!options) return fail(error + "\n" + kHostUsage, 2);
    const auto description = pluginForFile(options->file, pluginFolders(), error);
    if (!description) return fail(error);
    const auto plugin = LoadedPlugin::open(*description, error);
    if (!plugin) return fail(error);
    switch (options->mode) {
    case HostMode::dataFiles: return writeDataReply(*plugin, *options);
    case HostMode::dataWindow: return runDataWindow(*plugin, options->file);
    case HostMode::view: return runViewWindow(*plugin, options->file);
    }
    return 1;
}
