/*
 * Keeps settings in one mutex-guarded JSON object, passing writes through the shared normalising
 * and change helpers so that values have the form a JSON file would give back.
 */
#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/detail/DefaultsValues.h"

#include <mutex>

namespace sorvane::platform {
namespace {

class InMemoryDefaults final : public UserDefaults {
public:
    std::optional<nlohmann::json> object(std::string_view key) const override {
        std::lock_guard lock(mutex_);
        auto found = values_.find(std::string(key));
        if (found == values_.end()) return std::nullopt;
        return *found;
    }

    void set(std::string_view key, nlohmann::json value) override {
        auto name = detail::normalizedKey(key);
        auto normalized = detail::normalizedValue(value);
        bool didChange;
        {
            std::lock_guard lock(mutex_);
            didChange = detail::applyChange(values_, name, normalized);
        }
        // Emitted after the lock is released, because a handler that reads this store would
        // otherwise lock the same non-recursive mutex again.
        if (didChange) changed_.emit(name);
    }

    // Null survives normalising and makes applyChange erase the key, so an absent key emits no
    // signal.
    void remove(std::string_view key) override { set(key, nullptr); }

    nlohmann::json dictionaryRepresentation() const override {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace

std::shared_ptr<UserDefaults> makeInMemoryDefaults() { return std::make_shared<InMemoryDefaults>(); }

}  // namespace sorvane::platform
