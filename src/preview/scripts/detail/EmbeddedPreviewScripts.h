#pragma once

#include <string_view>

// Texts of the js/ folder, embedded by the build.
namespace sorvane::preview::PreviewScripts::detail {

extern const std::string_view PointerTrackingJs;
extern const std::string_view FindJs;
extern const std::string_view FlashMatchJs;
extern const std::string_view HeadingsJs;
extern const std::string_view FragmentJs;
extern const std::string_view SourceLayoutJs;

}  // namespace sorvane::preview::PreviewScripts::detail
