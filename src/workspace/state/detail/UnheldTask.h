#pragma once

#include "platform/concurrency/MainLoop.h"
#include "platform/concurrency/TaskHandle.h"
#include "platform/concurrency/TaskOutcome.h"

#include <memory>

namespace sorvane::workspace::detail {

/// Starts `work` on the main loop without keeping its handle (nothing
/// cancels it), counting it in `running` until it has ended, so an owner can
/// tell that service calls are still under way. `keepAlive` (a service the
/// work calls into) is held until then.
template <class Awaitable, class KeepAlive>
void spawnUnheld(concurrency::MainLoop& main, const std::shared_ptr<int>& running, Awaitable work,
                 std::shared_ptr<KeepAlive> keepAlive)
{
    ++*running;
    concurrency::spawnTask(main.executor(), std::move(work),
                           [running, keepAlive = std::move(keepAlive)](auto) { --*running; });
}

/// Counts a task that is kept in a slot in `running` as well: a slot lets go
/// of a cancelled task before it has ended. `then` runs when it has ended.
template <class Then>
auto countedUntilEnd(const std::shared_ptr<int>& running, Then then)
{
    ++*running;
    return [running, then = std::move(then)](auto outcome) mutable {
        --*running;
        then(std::move(outcome));
    };
}

}  // namespace sorvane::workspace::detail
