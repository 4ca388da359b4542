#include "workspace/summaries/LocalSummaryRuntimeRegistry.h"

namespace sorvane::workspace {

LocalSummaryRuntimeRegistry& LocalSummaryRuntimeRegistry::shared()
{
    // A function-local static is built once even when threads race to it
    // (the C++ "magic statics" guarantee); leaked on purpose so no exit-time
    // destructor runs while a task may still read it.
    static LocalSummaryRuntimeRegistry* registry = new LocalSummaryRuntimeRegistry();
    return *registry;
}

asio::awaitable<void> LocalSummaryRuntimeRegistry::registerRuntime(Runtime runtime)
{
    return call(setOnActor(std::move(runtime)));
}

asio::awaitable<void> LocalSummaryRuntimeRegistry::clear()
{
    return call(setOnActor(nullptr));
}

asio::awaitable<LocalSummaryRuntimeRegistry::Runtime> LocalSummaryRuntimeRegistry::current()
{
    return call(currentOnActor());
}

asio::awaitable<void> LocalSummaryRuntimeRegistry::setOnActor(Runtime runtime)
{
    runtime_ = std::move(runtime);
    co_return;
}

asio::awaitable<LocalSummaryRuntimeRegistry::Runtime> LocalSummaryRuntimeRegistry::currentOnActor()
{
    co_return runtime_;
}

}  // namespace sorvane::workspace
