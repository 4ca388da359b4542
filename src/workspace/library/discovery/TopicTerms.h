#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// The most terms one text yields.
inline constexpr std::size_t kMaxTopicTerms = 256;
/// How much of a text is looked at, in user-perceived characters.
inline constexpr std::size_t kTopicTermInputCharacters = 4000;

/// The 34 words that never become terms (lower case, English and Chinese).
const std::set<std::string, std::less<>>& topicStopWords();

/// The topic terms of `text`: the distinct lower-cased word tokens of its
/// first 4000 characters that have at least two characters, are no stop
/// word and hold a letter (Unicode category L or M), at most 256 of them,
/// the first ones in text order. Lower-casing is the root locale's, words
/// are ICU's word boundaries (Chinese and Japanese by dictionary), so equal
/// words give equal terms whoever asks; every caller that compares terms
/// must use this function. Invalid UTF-8 is read as U+FFFD. Any thread.
std::set<std::string> topicTerms(std::string_view text);

}  // namespace sorvane::workspace
