/*
 * Collects what the editor page is built from: the reader's settings, turned into a configuration,
 * and the two script bundles from the resource folder. makeEditorPage ties these together by
 * opening the stores, deriving the configuration and handing everything to EditorHTML::page.
 * Settings are read afresh for each page, whereas the bundles are read once and shared by later
 * pages.
 */
#include "editor/core/EditorPageConfiguration.h"

#include "preview/core/ContentWidthSetting.h"
#include "render/settings/SharedDefaults.h"
#include "preview/core/ThemeColorsSetting.h"
#include "render/highlighter/VendorFiles.h"

namespace sorvane::editor {
namespace {

std::string pageBackground(const preview::ThemeColorsSetting& colors, preview::ThemeColorScheme scheme)
{
    using preview::ThemeColorSlot;
    // The first stored value wins before its form is checked, so a malformed editor background
    // gives "transparent" and does not fall back to the window background. The check matters
    // because the page inserts this colour raw into its CSS.
    auto value = colors.hex(ThemeColorSlot::editorBackground, scheme);
    if (!value) value = colors.hex(ThemeColorSlot::windowBackground, scheme);
    if (!value || !preview::ThemeColorsSetting::matchesHexPattern(*value)) return "transparent";
    return *value;
}

}  // namespace

EditorHTML::Configuration makeEditorConfiguration(const platform::UserDefaults* settings,
                                                  const platform::UserDefaults* standard, bool usesPageScrolling)
{
    const auto colors = preview::loadThemeColors(settings);
    EditorHTML::Configuration configuration;
    configuration.fullWidth = preview::currentContentWidth(standard) == preview::ContentWidthSetting::fullWidth;
    configuration.lightPageBackground = pageBackground(colors, preview::ThemeColorScheme::light);
    configuration.darkPageBackground = pageBackground(colors, preview::ThemeColorScheme::dark);
    configuration.themeOverrideCSS = colors.css();
    configuration.usesPageScrolling = usesPageScrolling;
    // The host must register its script message handler under this same name, or the page's
    // messages will not arrive.
    configuration.bridgeName = "mdEditorHost";
    return configuration;
}

const std::string& editorBundleScript()
{
    // A failed read is kept too: the empty text stays until the process restarts. Initialisation
    // of a local static is thread-safe, and the returned reference stays valid.
    static const std::string text =
        render::MarkdownHTML::vendorFileText("mdedit.min", "js", "Vendor/CodeMirror").value_or(std::string());
    return text;
}

const std::string& mermaidBundleScript()
{
    static const std::string text =
        render::MarkdownHTML::vendorFileText("mermaid.min", "js", "Vendor/Mermaid").value_or(std::string());
    return text;
}

std::string makeEditorPage(std::string_view markdown, bool supportsMermaid,
                           const std::optional<std::filesystem::path>& baseFolder)
{
    // These locals own the stores; makeEditorConfiguration only borrows the pointers during its
    // call.
    const auto settings = preview::suiteOrStandardDefaults();
    const auto standard = preview::standardDefaults();
    const auto configuration = makeEditorConfiguration(settings.get(), standard.get());
    std::optional<std::string> mermaid;
    // Reading the bundle only inside this condition spares pages without diagrams the cost of
    // loading it.
    if (supportsMermaid) mermaid = mermaidBundleScript();
    return EditorHTML::page(markdown, editorBundleScript(), mermaid, baseFolder, configuration);
}

}  // namespace sorvane::editor
