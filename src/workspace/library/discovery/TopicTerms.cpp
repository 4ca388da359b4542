#include "workspace/library/discovery/TopicTerms.h"

#include "workspace/library/discovery/detail/TextPrefix.h"

#include "platform/text/Utf8.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ubrk.h>
#include <unicode/unistr.h>

#include <memory>

namespace sorvane::workspace {
namespace {

// One word iterator per thread: they are costly to make and not shareable.
icu::BreakIterator* wordIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

bool holdsLetter(const icu::UnicodeString& text, int32_t begin, int32_t end)
{
    for (int32_t i = begin; i < end;) {
        const UChar32 c = text.char32At(i);
        if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) return true;
        i += U16_LENGTH(c);
    }
    return false;
}

// `token` set to the UTF-8 form of units [begin, end); ASCII, the common
// case, is copied directly.
void assignUtf8Token(std::string& token, const char16_t* units, int32_t begin, int32_t end)
{
    token.clear();
    for (int32_t i = begin; i < end; ++i) {
        if (units[i] >= 0x80) {
            token.clear();
            icu::UnicodeString(false, units + begin, end - begin).toUTF8String(token);
            return;
        }
        token += static_cast<char>(units[i]);
    }
}

}  // namespace

const std::set<std::string, std::less<>>& topicStopWords()
{
    static const std::set<std::string, std::less<>> words{
        "the", "and", "with", "this", "that", "from", "for", "are", "you", "your", "可以", "一个",
        "我们", "这个", "进行", "通过", "以及", "需要", "使用", "什么", "如何", "没有", "自己", "他们",
        "这些", "已经", "如果", "因为", "所以", "就是", "不是", "笔记", "文档", "内容"};
    return words;
}

std::set<std::string> topicTerms(std::string_view input)
{
    std::string repaired;
    if (!platform::isValidUtf8(input)) {
        repaired = platform::sanitizeUtf8(input);
        input = repaired;
    }
    std::set<std::string> terms;
    const std::string_view prefix = detail::graphemePrefix(input, kTopicTermInputCharacters);
    if (prefix.empty()) return terms;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(prefix.data(), static_cast<int32_t>(prefix.size())));
    text.toLower(icu::Locale::getRoot());

    icu::BreakIterator* words = wordIterator();
    if (!words) return terms;
    words->setText(text);
    const auto& stopWords = topicStopWords();
    const char16_t* units = text.getBuffer();
    std::string token;
    for (int32_t begin = words->first(), end = words->next(); end != icu::BreakIterator::DONE;
         begin = end, end = words->next()) {
        // One UTF-16 unit is one character, too short for a term.
        if (end - begin < 2) continue;
        const int32_t rule = words->getRuleStatus();
        if (rule >= UBRK_WORD_NONE && rule < UBRK_WORD_NONE_LIMIT) continue;  // spaces, punctuation
        if (!holdsLetter(text, begin, end)) continue;
        assignUtf8Token(token, units, begin, end);
        // Words repeat: a term seen already passed every check below.
        if (terms.contains(token)) continue;
        if (!detail::hasAtLeastGraphemes(token, 2) || stopWords.contains(token)) continue;
        terms.insert(token);
        if (terms.size() >= kMaxTopicTerms) break;
    }
    // The iterator keeps a reference to the text, which is about to go.
    words->setText(icu::UnicodeString());
    return terms;
}

}  // namespace sorvane::workspace
