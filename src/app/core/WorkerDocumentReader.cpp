#include "app/core/WorkerDocumentReader.h"

#include "platform/log/Logger.h"

#include <gio/gio.h>

#include <cerrno>
#include <exception>
#include <new>
#include <optional>

namespace sorvane::app {

namespace {

const platform::Logger& readerLog() {
    static const platform::Logger logger{platform::appSubsystem(), "document"};
    return logger;
}

struct ReadJob {
    std::filesystem::path url;
    WorkerDocumentReader::ReadFunction readFunction;
    DocumentReader::Completion completion;
    // Written on the worker before the task returns, read on the main
    // context after: GTask orders the two.
    std::optional<DocumentReadResult> result;
};

void deleteJob(gpointer data) { delete static_cast<ReadJob*>(data); }

void readInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<ReadJob*>(data);
    try {
        job->result.emplace(job->readFunction ? job->readFunction(job->url) : MarkdownDocument::open(job->url));
    } catch (const std::exception& error) {
        // Nothing may leave a GLib worker thread; the open fails instead. The
        // reason may name the file, which stays out of the default log.
        readerLog().error("Reading a document failed");
        readerLog().debug("Reading a document failed: {}", error.what());
        const int code = dynamic_cast<const std::bad_alloc*>(&error) ? ENOMEM : EIO;
        job->result.emplace(MarkdownDocumentError::readFailed(platform::fileErrorFromErrno(code, "read", job->url)));
    }
    g_task_return_boolean(task, TRUE);
}

void finishOnMain(GObject*, GAsyncResult* result, gpointer) {
    auto* job = static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result)));
    auto completion = std::move(job->completion);
    auto outcome = std::move(*job->result);
    if (completion) completion(std::move(outcome));
}

}  // namespace

WorkerDocumentReader::WorkerDocumentReader(ReadFunction readFunction) : readFunction_(std::move(readFunction)) {}

void WorkerDocumentReader::read(std::filesystem::path url, Completion completion) {
    GTask* task = g_task_new(nullptr, nullptr, finishOnMain, nullptr);
    g_task_set_task_data(task, new ReadJob{std::move(url), readFunction_, std::move(completion), std::nullopt},
                         deleteJob);
    g_task_run_in_thread(task, readInThread);
    g_object_unref(task);
}

}  // namespace sorvane::app
