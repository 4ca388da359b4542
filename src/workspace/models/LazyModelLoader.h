/*
 * Caches one container per loader and lets overlapping calls join a running load instead of
 * starting their own. A call to load() tries cached_, then waits on inFlight_, then starts a new
 * load, which runs as a detached coroutine and hands its result to the waiters through a shared
 * Load. The loader's own fields are touched only in the two coroutines passed to call(), while
 * Load has a mutex of its own. Fields can change while a load is awaited, so ids and an unload
 * counter are compared after each wait.
 */
#pragma once

#include "platform/concurrency/Actor.h"
#include "workspace/models/detail/Resumption.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/error.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace sorvane::workspace {

/// Loads a model container on first use and keeps it while the folder and its
/// epoch stay the same. Concurrent callers for the same folder and epoch share
/// one load; unload() forgets the container and discards a load in flight.
/// A load runs on its own, so cancelling a caller does not stop it.
template <class Container>
class LazyModelLoader : public concurrency::Actor {
public:
    using Make = std::function<asio::awaitable<Container>(std::filesystem::path)>;

    explicit LazyModelLoader(Make make) : make_(std::move(make)) {}
    LazyModelLoader(Make make, asio::any_io_executor base) : Actor(std::move(base)), make_(std::move(make)) {}

    asio::awaitable<Container> load(std::filesystem::path url, std::int64_t epoch) {
        return call(loadOnActor(std::move(url), epoch));
    }
    asio::awaitable<void> unload() { return call(unloadOnActor()); }

private:
    // One running make(), awaited by any number of callers.
    struct Load {
        // Guards done and waiting, so that a caller either parks before the load ends or sees that
        // it has ended.
        std::mutex mutex;
        bool done = false;
        std::optional<Container> container;
        std::exception_ptr error;
        std::vector<detail::Resumption> waiting;

        void finish(std::optional<Container> value, std::exception_ptr failure) {
            std::vector<detail::Resumption> toResume;
            {
                std::lock_guard lock(mutex);
                done = true;
                container = std::move(value);
                error = failure;
                // The waiters are taken out under the lock but resumed after it is released, so no
                // resumed caller runs while the mutex is held.
                toResume.swap(waiting);
            }
            for (auto& resumption : toResume) detail::resume(resumption);
        }
        // The lambda holds its own reference to the Load, which keeps it alive even if the loader
        // drops inFlight_ meanwhile.
        asio::awaitable<void> wait(std::shared_ptr<Load> self) {
            auto park = [self](detail::Resumption resumption) {
                std::unique_lock lock(self->mutex);
                if (!self->done) {
                    self->waiting.push_back(std::move(resumption));
                    return;
                }
                lock.unlock();
                detail::resume(resumption);
            };
            co_await detail::waitForResumption(std::move(park));
        }
    };
    struct Cached {
        std::filesystem::path url;
        std::int64_t epoch;
        Container container;
    };
    struct InFlight {
        std::uint64_t id;
        std::filesystem::path url;
        std::int64_t epoch;
        std::shared_ptr<Load> load;
    };

    // Static and with its arguments taken by value, so the detached coroutine depends on no loader
    // member and can finish after an unload.
    static asio::awaitable<void> runMake(Make make, std::filesystem::path url, std::shared_ptr<Load> load) {
        std::exception_ptr error;
        try {
            Container container = co_await make(std::move(url));
            load->finish(std::move(container), nullptr);
            co_return;
        } catch (...) {
            error = std::current_exception();
        }
        load->finish(std::nullopt, error);
    }

    void clearInFlightIf(std::uint64_t id) {
        if (inFlight_ && inFlight_->id == id) inFlight_.reset();
    }

    asio::awaitable<Container> loadOnActor(std::filesystem::path url, std::int64_t epoch) {
        // With throwing switched off, a cancelled caller still runs the bookkeeping after its
        // wait.
        co_await asio::this_coro::throw_if_cancelled(false);
        if (cached_ && cached_->url == url && cached_->epoch == epoch) co_return cached_->container;
        cached_.reset();
        if (inFlight_) {
            // A copy, because inFlight_ may be reset or replaced before the wait ends.
            const InFlight awaited = *inFlight_;
            const auto generation = unloadGeneration_;
            co_await awaited.load->wait(awaited.load);
            // A failed load, another folder or epoch, or an unload during the wait falls through
            // to a fresh load below.
            if (awaited.load->container && awaited.url == url && awaited.epoch == epoch &&
                unloadGeneration_ == generation) {
                cached_ = Cached{url, epoch, *awaited.load->container};
                inFlight_.reset();
                co_return cached_->container;
            }
            // Clears the slot only if it still holds the awaited load: if load 2 replaced load 1
            // meanwhile, id 1 does not match and load 2 stays.
            clearInFlightIf(awaited.id);
        }
        const auto id = ++lastID_;
        const auto generation = unloadGeneration_;
        auto load = std::make_shared<Load>();
        inFlight_ = InFlight{id, url, epoch, load};
        asio::co_spawn(executor(), runMake(make_, url, load), asio::detached);
        co_await load->wait(load);
        clearInFlightIf(id);
        // Checked before the generation, so a failed load reports its own error even after an
        // unload.
        if (!load->container) std::rethrow_exception(load->error);
        // A load started at generation 0 and unloaded once finds 1 here, so its container is not
        // cached and the caller gets operation_aborted.
        if (unloadGeneration_ != generation) {
            throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
        }
        cached_ = Cached{url, epoch, *load->container};
        co_return cached_->container;
    }

    asio::awaitable<void> unloadOnActor() {
        ++unloadGeneration_;
        cached_.reset();
        inFlight_.reset();
        co_return;
    }

    Make make_;
    std::optional<Cached> cached_;
    std::optional<InFlight> inFlight_;
    std::uint64_t unloadGeneration_ = 0;
    std::uint64_t lastID_ = 0;
};

}  // namespace sorvane::workspace
