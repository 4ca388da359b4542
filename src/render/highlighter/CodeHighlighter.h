#pragma once

#include "render/CodeHighlighting.h"
#include "render/highlighter/HighlightCache.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::render::CodeHighlighter {

// Code blocks are coloured while the page is built: highlight.js runs in a
// JavaScriptCore context of this process, so the page shows coloured code at
// first paint. Nothing here reports a failure: without the script, for an
// unknown language or on any script error the answer is nothing and the
// caller keeps the plain escaped code.

/// The languages offered to highlight.js's automatic detection, in order.
const std::vector<std::string>& autoDetectSubset();

/// A guess from the code's look (shebangs, JSON, tags, keywords, ...), or
/// nothing. Pure; any thread.
std::optional<std::string> detectLanguage(std::string_view code);

/// Marks command-line options ("-l", "--color") that highlight.js leaves as
/// plain text in its bash markup with spans of the class "hljs-attr"; text
/// inside comment, string, meta and attribute spans is left alone.
std::string markBashOptions(std::string_view html);

/// highlight.js evaluated once in its own JavaScriptCore context. The
/// context lives on one thread of its own for the life of the process; every
/// call is handed to that thread, so calls from any number of threads are
/// serialised there and never overlap.
class Engine {
public:
    /// The cache's limit: the UTF-8 bytes of the stored markup.
    static constexpr std::size_t kCacheCostLimit = 8 * 1024 * 1024;

    /// Evaluates `script` in a new context; null when it does not define a
    /// global "hljs" object with a "highlight" method.
    static std::unique_ptr<Engine> create(const std::string& script);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// highlightAuto over `subset` on the trimmed code: its language when its
    /// relevance is at least 2, else nothing (also for blank code).
    std::optional<std::string> autoDetectLanguage(std::string_view code, const std::vector<std::string>& subset);

    /// The markup of `code` (untrimmed) in `language`, bash options marked;
    /// served from the cache when the same language and code were asked
    /// before. Nothing for an empty or unknown language or a failed call
    /// (nothing is cached then).
    std::optional<std::string> highlight(std::string_view code, std::string_view language);

    /// Whether highlight(code, language), or for an empty language the
    /// detection and colouring of `code`, would be answered from the caches.
    bool hasAnswered(std::string_view code, std::string_view language, const std::vector<std::string>& subset);

    /// Works out what the formatter will ask of `keeper` for this block (the
    /// detection over `subset` when `language` is empty, then the colouring)
    /// on this engine's context, and keeps the answers in `keeper`'s caches.
    void answerFor(Engine& keeper, std::string_view code, std::string_view language,
                   const std::vector<std::string>& subset);

    /// How often highlight.js's highlight function has been called.
    std::size_t scriptHighlightCalls() const { return scriptHighlightCalls_.load(); }
    const HighlightCache& cache() const { return cache_; }

    struct Context;

private:
    explicit Engine(std::unique_ptr<Context> context);

    std::optional<std::string> detect(std::string_view trimmedCode, const std::vector<std::string>& subset);
    std::optional<std::string> colour(std::string_view code, std::string_view language);

    std::unique_ptr<Context> context_;
    HighlightCache cache_{kCacheCostLimit};
    HighlightCache detections_{kCacheCostLimit / 4};  // language or "" by subset and trimmed code
    std::atomic<std::size_t> scriptHighlightCalls_{0};
};

/// The process's engine, created on the first call from "highlight.min.js"
/// in "Vendor/Highlight" under a process-wide lock; a failure is final for
/// the life of the process. Null without an engine. Any thread.
Engine* sharedEngine();

/// At most this many further engines colour many blocks at once.
inline constexpr std::size_t kHelperEngineLimit = 3;
/// Fewer uncoloured blocks than this are left to the formatter's own calls.
inline constexpr std::size_t kColourAheadMinimum = 8;

/// Colours the blocks that the shared engine's caches do not answer yet on
/// the shared engine and the helper engines at once, and keeps the answers
/// in the shared engine's caches, so the formatter's calls in document order
/// find them ready. The first call that has enough blocks starts making the
/// helpers in the background and leaves its blocks to the formatter; until
/// a helper is ready, nothing is done here. Any thread.
void colourAhead(const std::vector<CodeBlockToColour>& blocks);

/// Waits until the helper engines that colourAhead started are made and
/// answers how many there are (0 when none was started). For tests and
/// benchmarks.
std::size_t awaitHelperEngines();

/// sharedEngine()->highlight(code, language), or nothing without an engine.
std::optional<std::string> highlight(std::string_view code, std::string_view language);

/// The formatter's view of this highlighter (the shared engine). Any thread.
const CodeHighlighting& codeHighlighting();

}  // namespace sorvane::render::CodeHighlighter
