#pragma once

#include "glimpsa/host/LoadedPlugin.h"

#include <filesystem>

typedef struct _GtkWidget GtkWidget;

namespace sorvane::glimpsa::host {

/// A web view showing `reply` (which must outlive it), its "cid:"
/// attachments served through a scheme registered once per process on the
/// default web context; links in it are not followed.
GtkWidget* makeDataReplyView(const GlimpsaReply& reply);

/// A 900×900 window for `file` that Space and Escape close.
GtkWidget* makePreviewWindow(const std::filesystem::path& file);

/// Shows the data reply in a 900×900 window whose web view serves the
/// reply's "cid:" attachments; returns the exit status once the window
/// closes (Space or Escape close it).
int runDataWindow(const LoadedPlugin& plugin, const std::filesystem::path& file);

/// Shows the plug-in's view preview in a window; the same keys close it.
int runViewWindow(const LoadedPlugin& plugin, const std::filesystem::path& file);

}  // namespace sorvane::glimpsa::host
