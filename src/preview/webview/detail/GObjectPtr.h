#pragma once

#include <glib-object.h>

#include <utility>

namespace sorvane::preview::detail {

/// Owns one reference to a GObject.
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    /// Takes over a reference the caller owns (a "transfer full" result).
    explicit GObjectPtr(T* object) : object_(object) {}
    ~GObjectPtr() { reset(); }
    GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    GObjectPtr& operator=(GObjectPtr other) {
        std::swap(object_, other.object_);
        return *this;
    }

    /// A new reference to a borrowed object; floating references are sunk.
    static GObjectPtr retain(T* object) { return GObjectPtr(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr); }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (object_) g_object_unref(std::exchange(object_, nullptr));
    }

private:
    T* object_ = nullptr;
};

}  // namespace sorvane::preview::detail
