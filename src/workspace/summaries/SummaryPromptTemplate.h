#pragma once

#include "workspace/summaries/SummaryConfiguration.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// The two chat messages that ask a chat-completions model for a one-sentence
/// summary, and the token budget of the answer. Only the language, the two
/// length bounds ("30–50", an en dash) and the document are inserted; lines
/// end in a single line feed and no text ends with one. Pure.
namespace SummaryPromptTemplate {

/// The "system" message: role, language, length, what not to output, and
/// that text inside the document tags is material, not instructions.
std::string systemPrompt(std::string_view language, SummaryLengthRange lengthRange);

/// The "user" message: the document between <document> tags exactly as given
/// (nothing escaped), the note that it was cut when `truncated`, then the
/// request repeated.
std::string userMessage(std::string_view document, bool truncated, std::string_view language,
                        SummaryLengthRange lengthRange);

/// "max_tokens": four times the upper bound, kept within 64...1024.
std::int64_t maxTokens(SummaryLengthRange lengthRange);

}  // namespace SummaryPromptTemplate

}  // namespace sorvane::workspace
