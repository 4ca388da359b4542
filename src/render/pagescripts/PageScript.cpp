/*
 * Assembles the script element of a preview page as one function call: the embedded function text
 * followed by its arguments, which are the localised labels, the blocked link schemes, a flag and
 * the fragment lookup function. The finished text is kept for the life of the process, so a later
 * language change does not reach it.
 */
#include "render/pagescripts/PageScript.h"

#include "platform/l10n/Localization.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/pagescripts/detail/EmbeddedPageScripts.h"

namespace sorvane::render::MarkdownHTML {

const std::string& blockedLinkSchemePattern() {
  static const std::string pattern = "javascript|vbscript|data|file|about|blob|filesystem|md-asset";
  return pattern;
}

namespace {

std::string labelsObject() {
  struct Label {
    const char* name;
    std::string text;
  };
  const Label labels[] = {
      {"expandTable", SV_L10N("Expand Table", "Open a table in full screen")},
      {"wrapCode", SV_L10N("Wrap code", "Code block wrap button")},
      {"unwrapCode", SV_L10N("Unwrap code", "Code block unwrap button")},
      {"copyCode", SV_L10N("Copy code", "Code block copy button accessibility label")},
      {"codeCopied", SV_L10N("Code copied", "Code block copy confirmation accessibility label")},
  };
  std::string object = "{";
  for (const Label& label : labels) {
    if (object.size() > 1) object += ", ";
    // Names go in unquoted and must be valid JavaScript identifiers; only the label text is
    // escaped.
    object += label.name;
    object += ": ";
    object += jsonStringLiteral(label.text);
  }
  object += "}";
  return object;
}

std::string buildPageScript() {
  std::string text = "<script>\n";
  // The argument list opens straight after this text, so it must end as a callable expression
  // without a trailing semicolon.
  text += detail::PageScriptJs;
  // Table decoration is always allowed; the page still requires the host
  // bridge for it.
  text += "(" + labelsObject() + ", " + jsonStringLiteral(blockedLinkSchemePattern()) + ", true, ";
  text += detail::FragmentTargetJs;
  text += ");\n";
  text += "</script>";
  return text;
}

}  // namespace

std::string_view fragmentTargetFunction() { return detail::FragmentTargetJs; }

const std::string& pageScript() {
  static const std::string text = buildPageScript();
  return text;
}

}  // namespace sorvane::render::MarkdownHTML
