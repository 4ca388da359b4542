/*
 * Builds the whole editor page as one HTML string, with its styles and scripts inline. page()
 * assembles the document, and bridgeScript() fills the slots of a script template with the text,
 * the base address and the settings. That script connects both sides: it posts the page's events
 * to the host's message handler and offers the host window.__mdEditor for calls into the editor.
 * It also defines window.__mdLoadEditor, which puts another text into the loaded page, and calls
 * it once for the first text. The order of the scripts in the page matters, as each runs as soon
 * as it is parsed.
 */
#include "editor/core/EditorHTML.h"

#include "editor/core/EditorPageStylesheet.h"
#include "editor/core/JavaScriptStringLiteral.h"
#include "platform/l10n/Localization.h"
#include "platform/text/NumberFormatting.h"
#include "preview/core/AssetURLs.h"

namespace sorvane::editor::EditorHTML {
namespace {

std::string number(double value) { return platform::formatShortestKeepingPoint(value); }

// Escapes just the ampersand and the double quote, which is enough inside a double-quoted
// attribute but not for single-quoted or unquoted ones. Working byte by byte leaves UTF-8 intact,
// since both characters are ASCII and never occur inside a longer sequence.
std::string attributeEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// Fills the first occurrence only and does not search the inserted value again. A slot that is not
// found leaves the text as it was, so a misspelt slot name raises no error here.
std::string replaced(std::string text, std::string_view slot, std::string_view value)
{
    const std::size_t at = text.find(slot);
    if (at != std::string::npos) text.replace(at, slot.size(), value);
    return text;
}

// The functions of window.__mdEditor. Those marked with a result hand the
// editor's answer back as the script's result.
constexpr std::string_view kBridge = R"JS((function () {
  function post(message) {
    try { window.webkit.messageHandlers[@BRIDGE@].postMessage(message); } catch (e) {}
  }
  window.__mdTableExpandLabel = @EXPAND_LABEL@;
  window.__mdOpenTablePopup = function (markdown) { post({ kind: "tablePopup", markdown: markdown }); };
  window.__mdRequestTableContextMenu = function (details) {
    var message = Object.assign({}, details || {});
    message.kind = "tableContextMenu";
    post(message);
  };
  window.__mdRequestImageRename = function (src) { post({ kind: "imageClick", src: src }); };
  window.onerror = function (message) { post("error: " + message); };
  var editor = null;
  var changes = 0;
  var returning = ["find", "getMarkdown", "getHeadingLevel", "getListStyle", "getBlockStyle", "setBlockStyle",
    "setListStyle", "getLinkSelection", "insertLinkFromPopover", "isSyntaxReady", "replaceMarkdown",
    "getScrollAnchor", "setScrollPosition", "insertTextAt", "performTableContextAction"];
  var silent = ["select", "focus", "exec"];
  window.__mdLoadEditor = function (markdown, baseAddress) {
    var base = null;
    for (var node = document.head.firstElementChild; node; node = node.nextElementSibling) {
      if (node.tagName === "BASE") { base = node; break; }
    }
    if (baseAddress) {
      if (!base) {
        base = document.createElement("base");
        document.head.insertBefore(base, document.head.firstChild);
      }
      base.setAttribute("href", baseAddress);
    } else if (base) {
      base.remove();
    }
    // The changes typed since this text was loaded, so that the host knows
    // whether the text it loaded is still the text.
    changes = 0;
    // The text the editor holds already (an entry after an exit, mostly)
    // keeps its editor and its parse; only what a new editor starts with is set.
    if (editor && editor.getMarkdown() === markdown) {
      editor.restart();
      requestAnimationFrame(function () { post("ready"); });
      return;
    }
    if (editor) { editor.destroy(); editor = null; }
    var current = window.MDEditor.create(document.getElementById("editor"), markdown, {
      pageScrolling: @PAGE_SCROLLING@,
      onDirty: function () { changes++; post("dirty"); },
      onCopyCode: function (value) { post({ kind: "copyCode", value: value }); },
      onFormattingChange: function (state) {
        post({ kind: "formattingState", heading: state.heading, commands: state.commands });
      },
      onSearchChange: function (result) { post({ kind: "findResult", index: result.index, total: result.total }); },
      onPasteImage: function (from, to) { post({ kind: "pasteImage", from: from, to: to }); },
      spacing: @SPACING@
    });
    editor = current;
    var forward = {};
    returning.forEach(function (name) {
      forward[name] = function () { return current[name].apply(current, arguments); };
    });
    silent.forEach(function (name) {
      forward[name] = function () { current[name].apply(current, arguments); };
    });
    forward.changeCount = function () { return changes; };
    window.__mdEditor = forward;
    requestAnimationFrame(function () { post("ready"); });
  };
  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape" && !event.defaultPrevented) post("cancel");
  });
  window.__mdLoadEditor(@MARKDOWN@, @BASE@);
})();)JS";

// Mermaid takes the page's light or dark scheme. The page follows the
// desktop's scheme without being loaded anew (and an appearance chosen in
// the settings does not reload it either, which would lose the undo
// history), so on a change the diagrams drawn already are drawn again in the
// new theme; the text is not touched.
constexpr std::string_view kMermaidSetUp = R"JS(if (window.mermaid) { (function () {
  var dark = window.matchMedia("(prefers-color-scheme: dark)");
  function initialize() {
    window.mermaid.initialize({ startOnLoad: false, securityLevel: "strict", theme: dark.matches ? "dark" : "default",
      fontFamily: '-apple-system, BlinkMacSystemFont, "SF Pro Text", system-ui, sans-serif' });
  }
  initialize();
  function changed() {
    initialize();
    if (window.MDEditor && typeof window.MDEditor.redrawDiagrams === "function") window.MDEditor.redrawDiagrams();
  }
  if (dark.addEventListener) dark.addEventListener("change", changed);
  else if (dark.addListener) dark.addListener(changed);
})(); })JS";

}  // namespace

// Writes a JavaScript object literal, not a string, so it can stand directly as the value of the
// editor's spacing option. A line value of 1.5 begins it with "{ line: 1.5, blankGap: ". The key
// names are a contract with the script that reads them.
std::string spacingLiteral(const Spacing& s)
{
    return "{ line: " + number(s.line) + ", blankGap: " + number(s.blankGap) + ", paragraph: " + number(s.paragraph) +
           ", quote: " + number(s.quote) + ", alert: " + number(s.alert) + ", table: " + number(s.table) +
           ", hr: " + number(s.hr) + " }";
}

std::string bridgeScript(std::string_view markdown, const std::optional<std::filesystem::path>& baseFolder,
                         const Configuration& configuration, std::string_view expandLabel)
{
    const std::string base = baseFolder ? preview::assetBaseURLString(*baseFolder) : std::string();
    // Slots are filled in this order and each once, so a text put into an
    // earlier slot is never searched for a later one.
    std::string script(kBridge);
    // The template writes its text slots without quotes, so the literal put in has to bring its
    // own.
    script = replaced(std::move(script), "@BRIDGE@", javaScriptStringLiteral(configuration.bridgeName));
    script = replaced(std::move(script), "@EXPAND_LABEL@", javaScriptStringLiteral(expandLabel));
    // Goes in as a bare JavaScript word, since a quoted "false" would count as true.
    script = replaced(std::move(script), "@PAGE_SCROLLING@", configuration.usesPageScrolling ? "true" : "false");
    script = replaced(std::move(script), "@SPACING@", spacingLiteral());
    // Searched from the end because the opening call is the template's last use of these slots, so
    // text filled in further up cannot be mistaken for it. The position is used unchecked: whoever
    // rewords that call in kBridge has to change both strings here as well.
    const std::size_t call = script.rfind("@MARKDOWN@, @BASE@");
    // Both values go in with a single replacement, so a document that itself contains "@BASE@"
    // keeps it as ordinary text.
    script.replace(call, std::string_view("@MARKDOWN@, @BASE@").size(),
                   javaScriptStringLiteral(markdown) + ", " + javaScriptStringLiteral(base));
    return script;
}

std::string page(std::string_view markdown, std::string_view editorScript,
                 const std::optional<std::string>& mermaidScript,
                 const std::optional<std::filesystem::path>& baseFolder, const Configuration& configuration)
{
    const std::string css = stylesheet(configuration);
    const std::string bridge =
        bridgeScript(markdown, baseFolder, configuration,
                     platform::localized("Expand Table", "Button that opens a table in its own window"));
    std::string out;
    // Counts the large parts so that they are appended without repeated copying. The extra 1024 is
    // an allowance for the markup around them, and a longer page still grows as needed.
    out.reserve(css.size() + bridge.size() + editorScript.size() + (mermaidScript ? mermaidScript->size() : 0) +
                configuration.themeOverrideCSS.size() + 1024);
    out += "<!DOCTYPE html>\n<html data-page-scrolling=\"";
    // The same flag reaches the editor as its pageScrolling option through bridgeScript, so the
    // two have to stay in step.
    out += configuration.usesPageScrolling ? "true" : "false";
    out += "\">\n<head>\n<meta charset=\"UTF-8\">\n";
    // Placed ahead of the styles and the body so that relative addresses after it resolve against
    // the folder. __mdLoadEditor later finds this element among the direct children of the head
    // and changes it in place.
    if (baseFolder) {
        out += "<base href=\"";
        out += attributeEscaped(preview::assetBaseURLString(*baseFolder));
        out += "\">\n";
    }
    out += "<style>\n";
    out += css;
    // The overrides come after the main stylesheet, so at equal specificity they win. Their
    // element is written even when there is no override text, so its id can be found in every
    // page.
    out += "\n</style>\n<style id=\"xqv-theme-overrides\">";
    out += configuration.themeOverrideCSS;
    out += "</style>\n</head>\n<body>\n<div id=\"editor\"></div>\n";
    // The set-up follows its library directly because it tests window.mermaid once, when it runs.
    // Without a Mermaid script both are left out.
    if (mermaidScript) {
        out += "<script>";
        out += *mermaidScript;
        out += "</script>\n<script>";
        out += kMermaidSetUp;
        out += "</script>\n";
    }
    // The editor script has to come before the bridge, which calls window.MDEditor.create while it
    // is being run. Both follow the "editor" element, because the bridge looks it up at that same
    // moment.
    out += "<script>";
    out += editorScript;
    out += "</script>\n<script>";
    out += bridge;
    out += "</script>\n</body>\n</html>\n";
    return out;
}

}  // namespace sorvane::editor::EditorHTML
