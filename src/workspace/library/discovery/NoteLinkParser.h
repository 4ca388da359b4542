#pragma once

#include "workspace/library/discovery/NoteLink.h"

#include <cstddef>
#include <stop_token>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// Finding the links of a note. Everything here is a pure function of its
/// input, safe on any thread. Texts are UTF-8; bytes that are not valid
/// UTF-8 are read as U+FFFD first, and every offset then refers to that
/// repaired text. A requested stop makes a scan return early with an
/// incomplete (possibly empty) result, which the caller drops.
namespace NoteLinkParser {

/// A UTF-16 location and length in the scanned text.
struct Utf16Range {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    bool operator==(const Utf16Range&) const = default;
};

/// One wiki link match, from its first "[" to its last "]".
struct Wiki {
    Utf16Range range;
    /// The same span as byte offsets of the scanned text.
    std::size_t byteBegin = 0;
    std::size_t byteEnd = 0;
    NoteLink link;
    bool operator==(const Wiki&) const = default;
};

/// Every link of `text`, Markdown and wiki, sorted by line (on one line the
/// Markdown links first, each kind in text order) and numbered from 0 in
/// `occurrence`. This is what a note stores.
std::vector<NoteLink> links(std::string_view text, std::stop_token stop = {});

}  // namespace NoteLinkParser

/// The two kinds of link of one text, unsorted and unnumbered.
struct WikiLinkScan {
    /// Markdown links (inline, reference and angle-bracket autolinks; not
    /// images) in document order, `wiki` false.
    std::vector<NoteLink> markdownLinks;
    /// Wiki links in text order. "[[target]]" or "[[target|label]]" counts
    /// unless it follows "!" or an odd number of backslashes, or overlaps
    /// code, HTML, a Markdown link or an image.
    std::vector<NoteLinkParser::Wiki> wikis;
};

/// Parses `text` as Markdown (smart punctuation, tables, strikethrough, task
/// lists, no bare-address autolinks) and finds both kinds of link. Line
/// numbers count the text's lines from 1 (LF, CR and CR LF end a line).
WikiLinkScan wikiLinks(std::string_view text, std::stop_token stop = {});

}  // namespace sorvane::workspace
