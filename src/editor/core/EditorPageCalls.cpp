/*
 * Builds the script text that the host evaluates in the page, and decides whether a document can
 * go into the live page at all. Nothing here runs a script; the functions only return strings.
 * Text arguments pass through literal() and numbers through integer(), so document content cannot
 * end an argument early and become code. Most calls share the guarded() wrapper, while those that
 * need a definite result without an editor spell out their own test. The two calls that report a
 * reading position embed the same script function, so they agree on what the top of the page is.
 */
#include "editor/core/EditorPageCalls.h"

#include "editor/core/JavaScriptStringLiteral.h"
#include "platform/text/NumberFormatting.h"
#include "platform/text/RegularExpression.h"
#include "platform/text/Utf8.h"
#include "preview/core/AssetURLs.h"

namespace sorvane::editor {
namespace {

std::string literal(std::string_view text) { return javaScriptStringLiteral(text); }
std::string integer(std::int64_t value) { return platform::formatInteger(value); }
const char* boolean(bool value) { return value ? "true" : "false"; }

// `call` is the method with its arguments and no receiver: "focus()" becomes "window.__mdEditor &&
// window.__mdEditor.focus()". Without an editor the && stops early and the expression yields the
// missing value itself.
std::string guarded(std::string_view call) { return "window.__mdEditor && window.__mdEditor." + std::string(call); }

}  // namespace

bool needsMermaid(std::string_view markdown)
{
    using platform::RegularExpression;
    // Compiled once, on first use. The group after the word demands a blank or the line's end, so
    // "```mermaid" and "~~~ Mermaid x" match but "```mermaidjs" does not; a fourth leading space
    // also prevents a match.
    static const RegularExpression fence("^[ \\t]{0,3}(?:`{3,}|~{3,})[ \\t]*mermaid(?:[ \\t]|$)",
                                         RegularExpression::CaseInsensitive | RegularExpression::Multiline);
    // Only invalid text pays for a sanitised copy; valid text is searched where it lies.
    if (!platform::isValidUtf8(markdown)) return fence.search(platform::sanitizeUtf8(markdown));
    return fence.search(markdown);
}

// A page with Mermaid can take any text, so going from a diagram to plain text stays in place.
// Going from a page without the library to a text with a diagram forces a rebuild.
EditorLoadKind decideEditorLoad(bool hasLoadedEditorPage, bool pageSupportsMermaid, bool textNeedsMermaid)
{
    return hasLoadedEditorPage && (pageSupportsMermaid || !textNeedsMermaid) ? EditorLoadKind::inPlace
                                                                            : EditorLoadKind::rebuild;
}

std::string loadEditorCall(std::string_view markdown, const std::optional<std::filesystem::path>& baseFolder)
{
    // Both arguments are passed in either case, so a missing folder reaches the page as an empty
    // text and not as an absent argument.
    const std::string base = baseFolder ? preview::assetBaseURLString(*baseFolder) : std::string();
    return "window.__mdLoadEditor && window.__mdLoadEditor(" + literal(markdown) + ", " + literal(base) + ")";
}

std::string execCall(std::string_view command) { return guarded("exec(" + literal(command) + ")"); }
std::string setListStyleCall(std::string_view style) { return guarded("setListStyle(" + literal(style) + ")"); }
std::string setBlockStyleCall(std::string_view style, std::string_view language)
{
    return guarded("setBlockStyle(" + literal(style) + ", " + literal(language) + ")");
}
std::string replaceMarkdownCall(std::string_view markdown)
{
    return guarded("replaceMarkdown(" + literal(markdown) + ")");
}
std::optional<std::string> scrollToSourceLineCall(std::int64_t line)
{
    if (line < 1) return std::nullopt;
    return guarded("setScrollPosition(0, " + integer(line) + ", 0)");
}
std::string focusCall() { return guarded("focus()"); }
std::string performTableContextActionCall(std::string_view token, std::string_view action)
{
    return guarded("performTableContextAction(" + literal(token) + ", " + literal(action) + ")");
}
// The explicit null lets the caller tell a missing editor from an empty document, which yields an
// empty text.
std::string getMarkdownCall() { return "window.__mdEditor ? window.__mdEditor.getMarkdown() : null"; }
std::string getScrollAnchorCall() { return guarded("getScrollAnchor()"); }

namespace {

// The reading anchor of editor `editor`, as readingAnchorCall describes it.
constexpr std::string_view kReadingAnchor = R"((function (editor) {
    const anchor = editor.getScrollAnchor();
    if (!anchor || typeof anchor !== 'object') return anchor;
    const scroller = document.querySelector('.cm-scroller');
    const element = scroller && scroller.scrollHeight > scroller.clientHeight ? scroller : document.scrollingElement;
    if (element && element.scrollTop < 1) anchor.gap = Math.max(Number(anchor.gap) || 0, 1);
    return anchor;
}))";

}  // namespace

// The embedded function is a parenthesised expression, so appending "(editor)" calls it at once.
// It measures the editor's own scroller when that overflows, otherwise the document's. Near the
// top a missing gap or one of 0.4 becomes 1, while a gap of 5 stays.
std::string readingAnchorCall()
{
    return "(() => { const editor = window.__mdEditor; return editor ? " + std::string(kReadingAnchor) +
           "(editor) : null; })()";
}

// Count, anchor and text are read in one evaluation, so they describe the same moment. With
// `knownChanges` 7, a count of 7 gives null markdown and 8 gives the text. An editor without
// changeCount reports -1, and the test for >= 0 then fetches the text even if `knownChanges` is
// also -1.
std::string exitFetchCall(std::int64_t knownChanges)
{
    return "(() => { const editor = window.__mdEditor; if (!editor) return null;"
           " const changes = editor.changeCount ? editor.changeCount() : -1;"
           " return { changes: changes, anchor: " + std::string(kReadingAnchor) + "(editor),"
           " markdown: changes === " + integer(knownChanges) + " && changes >= 0 ? null : editor.getMarkdown() }; })()";
}
std::string getHeadingLevelCall() { return guarded("getHeadingLevel()"); }
std::string getListStyleCall() { return guarded("getListStyle()"); }
std::string getBlockStyleCall() { return guarded("getBlockStyle()"); }
std::string getLinkSelectionCall() { return guarded("getLinkSelection(true)"); }
std::string insertLinkFromPopoverCall(std::string_view text, std::string_view url, std::int64_t from,
                                      std::int64_t to)
{
    return guarded("insertLinkFromPopover(" + literal(text) + ", " + literal(url) + ", " + integer(from) + ", " +
                   integer(to) + ")");
}
std::string insertTextAtCall(std::string_view text, std::int64_t from, std::int64_t to)
{
    // The function wrapper makes the result a plain true or false, whatever insertTextAt itself
    // returns.
    return "(function () { if (!window.__mdEditor) return false; window.__mdEditor.insertTextAt(" + literal(text) +
           ", " + integer(from) + ", " + integer(to) + "); return true; })()";
}
std::string findCall(std::string_view query, bool backwards, bool beginsWith)
{
    // Optional chaining does the work of guarded() here: without an editor the expression is
    // undefined and find is not called.
    return "window.__mdEditor?.find(" + literal(query) + ", " + boolean(backwards) + ", " + boolean(beginsWith) + ")";
}

}  // namespace sorvane::editor
