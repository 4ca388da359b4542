#pragma once

#include <stop_token>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// The address prefix of a note link in the reader page; the rest of the
/// address is the percent-encoded wiki target.
inline constexpr std::string_view kNoteAddressPrefix = "md-asset:///__quarlo-note/";

/// The whole Markdown text of a document with each wiki link of its body
/// ("[[target|label]]", by the same rules as wikiLinks) turned into the
/// Markdown link "[label](md-asset:///__quarlo-note/<target>)": "\", "[" and
/// "]" in the label escaped with a backslash, the target percent-encoded so
/// that only ASCII letters, digits and "-._~!$&'*+,;=:@/" stay literal. The
/// front matter and everything that is no wiki link come out byte for byte.
/// When a stop is requested the input comes back unchanged. Invalid UTF-8
/// is read as U+FFFD. Any thread.
std::string rewritingWikiLinks(std::string_view text, std::stop_token stop = {});

}  // namespace sorvane::workspace
