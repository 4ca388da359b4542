/*
 * Composes JavaScript source for the preview page. Embedded texts stand where the called function
 * goes, and call appends the argument list; queries and fragments enter it as JSON string
 * literals, positions through javaScriptNumber. Scripts without arguments are kept in
 * function-local statics and returned by reference, the others are built on each call.
 */
#include "preview/scripts/PreviewScripts.h"

#include "preview/scripts/detail/EmbeddedPreviewScripts.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/pagescripts/PageScript.h"

#include <charconv>
#include <cmath>

namespace sorvane::preview::PreviewScripts {

namespace {

// The closing semicolon makes the result a full statement; scrollToSourcePositionScript depends on
// it to end its "var y = ..." before the "if" that follows.
std::string call(std::string_view function, std::string_view arguments) {
  std::string text(function);
  text += "(";
  text += arguments;
  text += ");";
  return text;
}

const char* boolean(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string javaScriptNumber(double value) {
  // to_chars would write "nan" or "inf", which JavaScript reads as unknown identifiers, not as
  // numbers.
  if (!std::isfinite(value)) return "0";
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

const std::string& pointerTrackingScript() {
  static const std::string text = call(detail::PointerTrackingJs, "");
  return text;
}

std::string findScript(std::string_view query, bool beginsWith, bool backwards) {
  std::string arguments = boolean(beginsWith);
  arguments += ", ";
  arguments += render::jsonStringLiteral(query);
  arguments += ", ";
  arguments += boolean(backwards);
  return call(detail::FindJs, arguments);
}

const std::string& flashCurrentMatchScript() {
  static const std::string text = call(detail::FlashMatchJs, "");
  return text;
}

const std::string& headingOffsetsScript() {
  static const std::string text = call(detail::HeadingsJs, "");
  return text;
}

// The same embedded script serves headingOffsetsScript: without an argument it answers the whole
// list, with an index a single heading.
std::string documentYForHeadingIndexScript(int index) { return call(detail::HeadingsJs, std::to_string(index)); }

std::string documentYForFragmentScript(std::string_view fragment) {
  // The second argument is itself JavaScript source and goes in unquoted, so the script receives a
  // function rather than a string.
  return call(detail::FragmentJs,
              render::jsonStringLiteral(fragment) + ", " + std::string(render::MarkdownHTML::fragmentTargetFunction()));
}

std::string sourceScrollAnchorScript(double documentY) {
  return call(detail::SourceLayoutJs, "'anchor', " + javaScriptNumber(documentY));
}

std::string documentYForSourcePositionScript(double sourcePosition) {
  return call(detail::SourceLayoutJs, "'position', " + javaScriptNumber(sourcePosition));
}

std::string scrollToDocumentYScript(double top, bool smooth) {
  return "window.scrollTo({ top: " + javaScriptNumber(top) + ", behavior: '" + (smooth ? "smooth" : "instant") +
         "' });";
}

std::string scrollToSourcePositionScript(double sourcePosition, bool toPageTop) {
  // The wrapping function keeps y out of the page's globals. A null y fails the typeof test, so
  // nothing scrolls, yet it is still returned as the answer.
  return "(function () { var y = " + call(detail::SourceLayoutJs, "'position', " + javaScriptNumber(sourcePosition)) +
         " if (typeof y === 'number' && isFinite(y)) window.scrollTo({ top: " +
         (toPageTop ? std::string("0") : std::string("Math.max(0, y)")) + ", behavior: 'instant' }); return y; })();";
}

}  // namespace sorvane::preview::PreviewScripts
