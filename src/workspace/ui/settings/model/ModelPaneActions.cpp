/*
 * Carries out the model buttons against the services and keeps a role's runtime in step with its
 * model on disk. Install and cancel run as coroutines on the main loop's executor, while pause and
 * delete finish within the call. An install activates the runtime once the store reports Ready; a
 * deletion releases it first and activates it again if the delete throws and the model is still
 * Ready. Both go through activateOn and releaseOn, which also hold the extra caption steps.
 */
#include "workspace/ui/settings/model/ModelPaneActions.h"

#include "platform/concurrency/TaskHandle.h"
#include "platform/log/Logger.h"
#include "workspace/ui/settings/model/ModelPaneTexts.h"

#include <exception>
#include <stdexcept>

namespace sorvane::workspace {

namespace {

// The pointer must not be null, since rethrowing a null exception_ptr is undefined; the caller
// tests it first.
std::string messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "未知错误";
    }
}

// The services come in by value so that the coroutine frame owns a share of them while the install
// is suspended, even if the pane's actions are gone.
asio::awaitable<void> installThenActivate(std::shared_ptr<ModelPaneServices> services, LocalModelRole role)
{
    std::exception_ptr failure;
    try {
        co_await services->install(role);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The message may already open with this same prefix; downloadFailureText then shows it
        // once.
        services->setNotice(downloadFailureText("模型下载失败：", messageOf(failure)));
        co_return;
    }
    // install() also returns after a pause or a cancel; a runtime over a
    // model that is not on disk would only fail its jobs.
    if (services->modelState(role).is<LocalModelState::Ready>()) ModelPaneActions::activateOn(*services, role);
}

asio::awaitable<void> cancelIgnoringErrors(std::shared_ptr<ModelPaneServices> services, LocalModelRole role)
{
    try {
        co_await services->cancelInstall(role);
    } catch (...) {
    }
}

}  // namespace

ModelPaneActions::ModelPaneActions(concurrency::MainLoop& main, std::shared_ptr<ModelPaneServices> services)
    : main_(main), services_(std::move(services))
{
}

void ModelPaneActions::installModel(LocalModelRole role)
{
    // The outcome is ignored because an install error has already become the notice inside the
    // coroutine.
    concurrency::spawnTask(main_.executor(), installThenActivate(services_, role),
                           [](concurrency::TaskOutcome<void>) {});
}

void ModelPaneActions::pauseModel(LocalModelRole role)
{
    try {
        services_->pauseInstall(role);
    } catch (...) {
    }
}

void ModelPaneActions::cancelModel(LocalModelRole role)
{
    concurrency::spawnTask(main_.executor(), cancelIgnoringErrors(services_, role),
                           [](concurrency::TaskOutcome<void>) {});
}

void ModelPaneActions::removeModel(LocalModelRole role)
{
    // The runtime goes before the files, so that none is left running over a model that has been
    // deleted.
    releaseOn(*services_, role);
    try {
        services_->deleteModel(role);
    } catch (const std::exception& failure) {
        platform::Logger{platform::appSubsystem(), "models"}.error("deleting the {} model failed: {}", rawValue(role),
                                                                   failure.what());
        // The state is read again because a failed delete need not leave the model ready;
        // activating regardless could put a runtime over missing files.
        if (services_->modelState(role).is<LocalModelState::Ready>()) activateOn(*services_, role);
    }
}

void ModelPaneActions::activateOn(ModelPaneServices& services, LocalModelRole role)
{
    switch (role) {
    case LocalModelRole::textEmbedding: services.activateEmbeddingRuntime(); break;
    case LocalModelRole::textSummary: services.activateGenerationRuntime(); break;
    case LocalModelRole::mediaCaption:
        services.activateCaptionRuntime();
        // The provider is refreshed after the runtime changes and before the re-index, so the
        // files are queued again with both in their new state. releaseOn keeps the same order.
        services.refreshCaptionProvider();
        if (services.captionIndexingEnabled()) services.reindexAllFiles();
        break;
    }
}

void ModelPaneActions::releaseOn(ModelPaneServices& services, LocalModelRole role)
{
    switch (role) {
    case LocalModelRole::textEmbedding: services.dropEmbeddingRuntime(); break;
    case LocalModelRole::textSummary: services.dropGenerationRuntime(); break;
    case LocalModelRole::mediaCaption:
        services.dropCaptionRuntime();
        services.refreshCaptionProvider();
        if (services.captionIndexingEnabled()) services.reindexAllFiles();
        break;
    }
}

}  // namespace sorvane::workspace
