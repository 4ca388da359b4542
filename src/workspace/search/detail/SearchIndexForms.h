#pragma once

// The FTS texts of records about to be written, made ahead of the writes and
// spread over the shared worker pool: tokenising is most of a write's work.

#include "workspace/search/SearchRecord.h"
#include "workspace/search/SearchTextTokenizer.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sorvane::workspace::detail {

/// The four FTS column texts of one record.
struct SearchFtsTexts {
    std::string title;
    std::string path;
    std::string summary;
    std::string body;
};

/// The index forms of a record's title, path, summary and body with segments.
SearchFtsTexts makeFtsTexts(const SearchTextTokenizer& tokenizer, const SearchRecord& record);

/// Tokenizers for helper threads, each built as the index's own is, so that
/// every one gives the same keys. Thread-safe.
class SearchTokenizerPool {
public:
    /// Calls `work(i, tokenizer)` for every i below `count`, on the calling
    /// thread and on up to `helpers` threads of the shared pool, and returns
    /// once all calls have ended. The caller takes items too, so this never
    /// waits on queued work and cannot stall a busy pool.
    void forEach(std::size_t count, std::size_t helpers, const SearchTextTokenizer& own,
                 const std::function<void(std::size_t, const SearchTextTokenizer&)>& work);

private:
    std::unique_ptr<SearchTextTokenizer> take();
    void give(std::unique_ptr<SearchTextTokenizer> tokenizer);

    std::mutex lock_;
    std::vector<std::unique_ptr<SearchTextTokenizer>> spare_;
};

}  // namespace sorvane::workspace::detail
