#pragma once

typedef struct _GtkPrintSettings GtkPrintSettings;
typedef struct _GtkPageSetup GtkPageSetup;

namespace sorvane::exporting {

/// The application's print settings and paper, shared by every print and
/// PDF export of this run: a confirmed print dialog stores its choices here,
/// so the next dialog starts from them and PDF export uses the same paper.
/// Main thread; the objects belong to this store.
GtkPrintSettings* sharedPrintSettings();
GtkPageSetup* sharedPageSetup();

/// Replaces the stored choices with copies of these (null keeps one).
void storeSharedPrintSetup(GtkPrintSettings* settings, GtkPageSetup* pageSetup);

}  // namespace sorvane::exporting
