#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::render::MarkdownHTML {

// TeX formulas are taken out of the Markdown before it is parsed, so the
// parser neither reads them as Markdown nor escapes them, and are put back
// into the finished HTML as elements the page's math renderer draws.
//
// Display formulas: $$...$$, \\[...\\], \[...\] and ```math fences; inline
// formulas: $...$, \\(...\\), \(...\). Backtick fences of other languages,
// code spans and escaped brackets inside links are never searched.

/// The protect pass's result.
struct ProtectedMath {
    std::string text;                     // the Markdown with every formula replaced by a token
    std::vector<std::string> blockSources;  // TeX of each display formula, in token order
    std::vector<int> blockLineCounts;     // source lines each display formula occupied
    std::vector<std::string> inlineSources;  // TeX of each inline formula, in token order
    // Each formula as the document writes it, delimiters included, in token
    // order: what a token inside a tag (an attribute's text) stands for.
    std::vector<std::string> blockOriginals;
    std::vector<std::string> inlineOriginals;
    bool operator==(const ProtectedMath&) const = default;
};

/// The restore pass's result.
struct RestoredMath {
    std::string html;
    bool containsMath = false;  // at least one formula was protected
    bool operator==(const RestoredMath&) const = default;
};

/// Replaces every formula by a placeholder token. A display token is
/// followed by one line feed per line break of the formula, so later source
/// lines keep their numbers. Parses the text once more only when it holds an
/// escaped square bracket. Pure; any thread.
ProtectedMath protectMath(std::string_view markdown);

/// Replaces the tokens in the formatter's HTML by math elements holding the
/// escaped TeX; a paragraph holding only a token becomes the element. Inside
/// a tag, where an element cannot stand, a token becomes the escaped formula
/// as written (the TeX when the originals are not given). A token that names
/// no entry is written back unchanged. Returns the HTML unchanged
/// and false when no formula was protected.
RestoredMath restoreMath(std::string_view html, const std::vector<std::string>& blockSources,
                         const std::vector<int>& blockLineCounts, const std::vector<std::string>& inlineSources);
RestoredMath restoreMath(std::string_view html, const ProtectedMath& protectedMath);

/// The placeholder a protect pass writes for display formula `index`
/// (without its line feeds) and for inline formula `index`.
std::string mathBlockToken(std::size_t index);
std::string mathInlineToken(std::size_t index);

/// Stretches the data-source-end of a display formula's attributes to cover
/// all `lineCount` lines from its data-source-start.
std::string adjustedMathSourceAttributes(std::string_view attributes, int lineCount);

}  // namespace sorvane::render::MarkdownHTML
