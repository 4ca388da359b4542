#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::document {

// ---- Item identifiers of the main toolbar -----------------------------------
//
// The stored arrangement names items by these texts, so they never change.
// The four system items keep the raw names the arrangement has always used.

namespace toolbar_item {
inline constexpr std::string_view sidebarMenu = "SidebarMenu";
inline constexpr std::string_view sidebarMode = "SidebarMode";
inline constexpr std::string_view navigation = "Navigation";
inline constexpr std::string_view openActions = "OpenActions";
inline constexpr std::string_view openWith = "OpenWith";
inline constexpr std::string_view openInLLM = "OpenInLLM";
inline constexpr std::string_view editDocument = "EditDocument";
inline constexpr std::string_view inspector = "Inspector";
inline constexpr std::string_view alwaysOnTop = "AlwaysOnTop";
inline constexpr std::string_view share = "Share";
inline constexpr std::string_view search = "Search";
inline constexpr std::string_view searchForDocument = "SearchForDocument";
inline constexpr std::string_view printDocument = "PrintDocument";
inline constexpr std::string_view exportPDF = "ExportPDF";
inline constexpr std::string_view exportDocument = "ExportDocument";
inline constexpr std::string_view copyMarkdown = "CopyMarkdown";
inline constexpr std::string_view zoom = "Zoom";
inline constexpr std::string_view themesAndSettings = "ThemesAndSettings";

/// The window's own sidebar button.
inline constexpr std::string_view toggleSidebar = "NSToolbarToggleSidebarItem";
/// Ends the leading group, which is as wide as the shown sidebar.
inline constexpr std::string_view sidebarTrackingSeparator = "NSToolbarSidebarTrackingSeparatorItemIdentifier";
inline constexpr std::string_view flexibleSpace = "NSToolbarFlexibleSpaceItem";
inline constexpr std::string_view space = "NSToolbarSpaceItem";
}  // namespace toolbar_item

/// The arrangement a new user starts with. This desktop draws no fixed spaces
/// between the groups, so the list has none; the flexible spaces stay.
std::vector<std::string> defaultToolbarItemIdentifiers();

/// Every item the user may put in the bar, in the order the customisation
/// dialog lists them; "OpenInLLM" only when an AI application is installed,
/// directly after "OpenActions".
std::vector<std::string> allowedToolbarItemIdentifiers(bool hasInstalledLLMApps);

/// Whether `identifier` is one of the four system items (sidebar button,
/// tracking separator and the two spaces).
bool isSystemToolbarItem(std::string_view identifier);

}  // namespace sorvane::document
