/*
 * Keeps one settings object and one page setup in function-local statics, created on first use and
 * swapped for copies when new choices are stored.
 */
#include "export/ui/SharedPrintSetup.h"

#include <gtk/gtk.h>

namespace sorvane::exporting {
namespace {

GtkPrintSettings*& settingsSlot()
{
    static GtkPrintSettings* settings = gtk_print_settings_new();
    return settings;
}

GtkPageSetup*& pageSetupSlot()
{
    static GtkPageSetup* pageSetup = gtk_page_setup_new();
    return pageSetup;
}

}  // namespace

GtkPrintSettings* sharedPrintSettings() { return settingsSlot(); }

GtkPageSetup* sharedPageSetup() { return pageSetupSlot(); }

void storeSharedPrintSetup(GtkPrintSettings* settings, GtkPageSetup* pageSetup)
{
    if (settings) {
        // Copied before the old object is released, so passing in the stored object itself works.
        // Pointers handed out earlier do not keep the old one alive.
        GtkPrintSettings* copy = gtk_print_settings_copy(settings);
        g_object_unref(settingsSlot());
        settingsSlot() = copy;
    }
    if (pageSetup) {
        GtkPageSetup* copy = gtk_page_setup_copy(pageSetup);
        g_object_unref(pageSetupSlot());
        pageSetupSlot() = copy;
    }
}

}  // namespace sorvane::exporting
