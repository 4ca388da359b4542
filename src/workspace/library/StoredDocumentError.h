#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace sorvane::workspace {

/// Why a stored JSON document of a library (its organisation, its reading
/// memory) was not decoded. The document is rejected as a whole; `key` names
/// the member that failed so the loader can say which, and keep the bad
/// document aside instead of replacing it.
struct StoredDocumentError {
    enum class Reason {
        /// The text is not JSON at all.
        malformed,
        /// A required member is absent.
        missing,
        /// A member holds a value of another JSON type (a float where an
        /// integer belongs, a string where an object belongs, ...).
        wrongType,
        /// A string member holds a text that is none of its allowed values.
        unknownValue,
    };

    Reason reason = Reason::malformed;
    /// Path of the failing member from the document's root, members joined
    /// with "." and array elements as "[index]", e.g.
    /// "collections[1].newestFirst"; empty for the document itself.
    std::string key;

    /// English, for logs and the loader's report, e.g.
    /// "“collections[1].newestFirst” is missing".
    std::string message() const;

    bool operator==(const StoredDocumentError&) const = default;
};

/// A decoded document or the reason it was rejected.
template <class T>
class StoredDocumentResult {
public:
    StoredDocumentResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    StoredDocumentResult(StoredDocumentError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { assert(ok()); return std::get<0>(state_); }
    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
    const StoredDocumentError& error() const { assert(!ok()); return std::get<1>(state_); }

private:
    std::variant<T, StoredDocumentError> state_;
};

}  // namespace sorvane::workspace
