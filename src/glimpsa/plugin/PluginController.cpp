/*
 * Offers the widget preview through C functions: one builds a controller and returns its widget,
 * the other finds the controller again from that widget and starts a load. The widget is the
 * host's only handle, and it owns the controller.
 */
#include "glimpsa/plugin/glimpsa.h"

#include "glimpsa/plugin/PluginEnvironment.h"
#include "glimpsa/ui/PreviewViewController.h"

#include <exception>
#include <string>

extern "C" {

GtkWidget* glimpsa_controller_new(const GlimpsaEnvironment* environment)
{
    auto plugin = sorvane::glimpsa::PluginEnvironment::from(environment);
    sorvane::glimpsa::ui::PreviewViewController::Dependencies dependencies;
    dependencies.suite = std::move(plugin.suite);
    dependencies.systemPrefersDark = std::move(plugin.systemPrefersDark);
    // Clock, launcher, bell and link handler stay unset here, so the controller uses its own
    // defaults.
    return sorvane::glimpsa::ui::PreviewViewController::create(std::move(dependencies)).widget();
}

void glimpsa_controller_prepare(GtkWidget* controller, const char* path,
                                void (*done)(const char* error, void* user_data), void* user_data)
{
    auto* view = sorvane::glimpsa::ui::PreviewViewController::of(controller);
    std::string error;
    if (!view)
        error = "This is not a preview made by the plug-in.";
    else if (!path)
        error = "No file was given to preview.";
    else
        try {
            if (const auto status = view->preparePreview(path); !status) error = status.error().message;
        } catch (const std::exception& failure) {
            // Nothing may unwind into the host's C frames.
            error = std::string("The preview failed: ") + failure.what();
        }
    // Each failure above ends here as text. The pointer refers to a local string, so the callback
    // must copy what it wants to keep.
    if (done) done(error.empty() ? nullptr : error.c_str(), user_data);
}

}  // extern "C"
