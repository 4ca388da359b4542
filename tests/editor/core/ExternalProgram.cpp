/*
 * Runs another program as a child process through GIO, gives it the whole input, waits for its end
 * and returns what it wrote. No shell is involved, so the arguments arrive exactly as given.
 */
#include "ExternalProgram.h"

#include <gio/gio.h>

namespace sorvane::test {

std::optional<std::string> runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                      std::string_view input)
{
    if (program.empty()) return std::nullopt;
    // Holds borrowed pointers into program and arguments, closed by the null entry that marks the
    // end of the list.
    std::vector<gchar*> argv;
    argv.push_back(const_cast<gchar*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);

    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv.data(),
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE), &error);
    if (!process) {
        g_clear_error(&error);
        return std::nullopt;
    }
    GBytes* in = g_bytes_new(input.data(), input.size());
    GBytes* out = nullptr;
    // Writes the input and collects the output together, so a child that fills one pipe while the
    // other is still in use does not block.
    const gboolean ok = g_subprocess_communicate(process, in, nullptr, &out, nullptr, &error);
    g_bytes_unref(in);
    std::optional<std::string> result;
    // The exit status may only be asked for after a normal exit, not after a signal, hence the
    // order of the checks.
    if (ok && g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0) {
        gsize size = 0;
        // An empty output may come as a null pointer; it still counts as success and gives an
        // empty string.
        const auto* data = out ? static_cast<const char*>(g_bytes_get_data(out, &size)) : nullptr;
        result = data ? std::string(data, size) : std::string();
    }
    if (out) g_bytes_unref(out);
    g_clear_error(&error);
    g_object_unref(process);
    return result;
}

}  // namespace sorvane::test
