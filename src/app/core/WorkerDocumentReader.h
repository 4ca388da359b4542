#pragma once

#include "app/core/DocumentReader.h"

#include <filesystem>
#include <functional>

namespace sorvane::app {

/// Reads documents on GLib's worker threads (a GTask each), so that a slow
/// disk, a stalled network mount or a large file never holds up the main
/// loop. The completion runs on the main context that was the calling
/// thread's default when read() was called (the main thread's in the
/// program), always on a later turn. The reader keeps no state of its own:
/// completions still arrive, and are safe, after it is gone. Threads it
/// uses are not joined at exit, so a read stuck in the kernel never keeps
/// the process from ending.
class WorkerDocumentReader final : public DocumentReader {
public:
    using ReadFunction = std::function<DocumentReadResult(const std::filesystem::path&)>;

    /// `readFunction` runs on a worker thread for each read and must be safe
    /// to call from several at once; MarkdownDocument::open when empty.
    explicit WorkerDocumentReader(ReadFunction readFunction = {});

    void read(std::filesystem::path url, Completion completion) override;

private:
    ReadFunction readFunction_;
};

}  // namespace sorvane::app
