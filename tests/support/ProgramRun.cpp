/*
 * Runs a child program to its end through GLib and collects its exit status and output, and builds
 * the filtered environment such a child can be given.
 */
#include "support/ProgramRun.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::test {

ProgramRun runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    // GLib wants null-terminated arrays of mutable pointers; these borrow the callers' strings,
    // which outlive the blocking call.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait = 0;
    GError* error = nullptr;
    ProgramRun result;
    if (!g_spawn_sync(nullptr, args.data(), env.data(), G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait, &error)) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
        return result;
    }
    // The wait status is encoded, so the exit code has to be extracted; a child ended by a signal
    // has none and gives -1.
    result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    result.out = out ? out : "";
    result.err = err ? err : "";
    g_free(out);
    g_free(err);
    return result;
}

std::vector<std::string> environmentWithout(std::initializer_list<std::string_view> dropped) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        bool keep = true;
        // The "=" must follow the name directly, so dropping "HOME" leaves "HOMEPAGE=x" in place.
        for (const std::string_view name : dropped)
            keep = keep && !(text.starts_with(name) && text.substr(name.size()).starts_with('='));
        if (keep) environment.emplace_back(text);
    }
    return environment;
}

}  // namespace sorvane::test
