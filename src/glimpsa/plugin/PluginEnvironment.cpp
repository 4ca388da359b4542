/*
 * Turns the C environment into C++ values, with a fallback for each field that is null.
 */
#include "glimpsa/plugin/PluginEnvironment.h"

#include "glimpsa/DesktopColorScheme.h"

#include <string_view>

namespace sorvane::glimpsa {
namespace {

bool isPlainDomainName(std::string_view name)
{
    // "org.demo.app" passes, while "", ".hidden" and "a/b" do not.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos;
}

}  // namespace

PluginEnvironment PluginEnvironment::from(const GlimpsaEnvironment* environment)
{
    PluginEnvironment out;
    if (environment && environment->app_group && isPlainDomainName(environment->app_group))
        out.suite = platform::openDefaultsDomain(environment->app_group);
    if (environment && environment->prefers_dark) {
        // Copies both pointers, so the struct may go after the call, but what user_data points to
        // must outlive the function.
        auto* ask = environment->prefers_dark;
        void* userData = environment->user_data;
        out.systemPrefersDark = [ask, userData] { return ask(userData) != 0; };
    } else {
        out.systemPrefersDark = desktopPrefersDark;
    }
    return out;
}

}  // namespace sorvane::glimpsa
