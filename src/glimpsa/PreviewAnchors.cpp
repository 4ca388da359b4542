/*
 * Recognises links that point inside a page without a base address and produces the JavaScript
 * that scrolls such a page to their target. anchorFragment takes the anchor out of the address,
 * and its result is in the form anchorScrollScript expects: decoded text, without the "#". Neither
 * function keeps any state, and the search for the target runs wholly inside the page.
 */
#include "glimpsa/PreviewAnchors.h"

#include "platform/text/PercentDecoding.h"
#include "render/MarkdownHTMLUtils.h"

namespace sorvane::glimpsa {

std::optional<std::string> anchorFragment(std::string_view url)
{
    for (std::string_view prefix : {std::string_view("about:blank#"), std::string_view("about:blank%23")}) {
        if (!url.starts_with(prefix)) continue;
        const std::string_view rest = url.substr(prefix.size());
        // "about:blank#" yields an empty string, not nullopt, so a link to the top still counts as
        // an anchor.
        return platform::percentDecodedUtf8(rest).value_or(std::string(rest));
    }
    return std::nullopt;
}

// The fragment goes in as a JSON string literal, so quotes and backslashes in it stay data. Id and
// name are matched in exact case, slugs in lower case. Headings "A", "A-1", "A" get "a", "a-1",
// "a-2": the third finds "a" taken, tries "a-1", then "a-2".
std::string anchorScrollScript(std::string_view fragment)
{
    // After the id, an anchor written the old way, <a name="...">, as a
    // browser finds it. Slugs as the page's heading links spell them: lower case, trimmed,
    // punctuation dropped, white space to "-", repeated slugs numbered.
    return "(() => {\n    const el = (() => {\n    const target = " + render::jsonStringLiteral(fragment) +
           ";\n"
           "    const byId = document.getElementById(target);\n"
           "    if (byId) return byId;\n"
           "    for (const named of document.getElementsByName(target)) if (named.localName === 'a') return named;\n"
           "    const wanted = target.toLowerCase();\n"
           "    const used = new Set();\n"
           "    const counts = new Map();\n"
           "    for (const heading of document.querySelectorAll('h1, h2, h3, h4, h5, h6')) {\n"
           "        const base = (heading.textContent || '').toLowerCase().trim()\n"
           "            .replace(/[^\\p{L}\\p{Nd}\\s_-]/gu, '').replace(/\\s/gu, '-');\n"
           "        let slug = base;\n"
           "        if (used.has(slug)) {\n"
           "            let count = counts.get(base) || 0;\n"
           "            do { count += 1; slug = base + '-' + count; } while (used.has(slug));\n"
           "            counts.set(base, count);\n"
           "        }\n"
           "        used.add(slug);\n"
           "        if (slug === wanted) return heading;\n"
           "    }\n"
           "    if (target === '' || target === 'top') return document.documentElement;\n"
           "    return null;\n"
           "})();\n    if (el) el.scrollIntoView({ block: 'start' });\n})();";
}

}  // namespace sorvane::glimpsa
