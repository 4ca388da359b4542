#pragma once

#include <sigc++/signal.h>

#include <cassert>
#include <functional>
#include <utility>

namespace sorvane::workspace {

/// A value the workspace views observe. Every write goes through set(), which
/// announces it, also when the new value equals the old one:
///   1. the owner's will-set step, when it installed one, with the new value;
///   2. willChange() with the new value (the old one is still readable);
///   3. the value is stored;
///   4. the owner's did-set step, when it installed one, with the old value;
///   5. changed().
/// Views re-read the value on either signal; two-way bindings write through
/// set() like any other caller. Main thread only; not copyable.
template <class T>
class Published {
public:
    using WillSet = std::function<void(const T& newValue)>;
    using DidSet = std::function<void(const T& oldValue)>;

    explicit Published(T initial = T{}) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    void set(T value)
    {
        if (willSet_) willSet_(value);
        willChange_.emit(value);
        T old = std::exchange(value_, std::move(value));
        if (didSet_) didSet_(old);
        changed_.emit();
    }

    /// Emitted before every write, with the value about to be stored.
    sigc::signal<void(const T& newValue)>& willChange() { return willChange_; }
    /// Emitted after every write.
    sigc::signal<void()>& changed() { return changed_; }

    /// For the owner, once: steps that run on every write, before the
    /// signals see it and after the value is stored (see set()). Views
    /// connect to the signals instead.
    void observeWrites(WillSet willSet, DidSet didSet = {})
    {
        assert(!willSet_ && !didSet_ && "a value's write steps are installed once, by its owner");
        willSet_ = std::move(willSet);
        didSet_ = std::move(didSet);
    }

private:
    T value_;
    WillSet willSet_;
    DidSet didSet_;
    sigc::signal<void(const T& newValue)> willChange_;
    sigc::signal<void()> changed_;
};

}  // namespace sorvane::workspace
