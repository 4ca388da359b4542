/*
 * Carries one failure of the model store as a typed value together with its finished message. The
 * static factories wrap their arguments in an alternative of Value and go through the one
 * constructor. Callers can branch on value() or show what().
 */
#pragma once

#include "workspace/models/LocalModelRole.h"

#include <exception>
#include <string>
#include <variant>

namespace sorvane::workspace {

/// The model store's failures; what() is the user-facing text.
class ModelStoreError : public std::exception {
public:
    // Each alternative needs its own equality, because comparing two variants requires it.
    // UnknownRole and ModelNotReady holding the same role still differ, since the alternative is
    // compared first.
    struct UnknownRole { LocalModelRole role; bool operator==(const UnknownRole&) const = default; };
    struct ModelNotReady { LocalModelRole role; bool operator==(const ModelNotReady&) const = default; };
    struct OutsideManagedDirectory { std::string path; bool operator==(const OutsideManagedDirectory&) const = default; };
    struct BusyWhileDownloading { bool operator==(const BusyWhileDownloading&) const = default; };
    struct NotDownloading { bool operator==(const NotDownloading&) const = default; };

    using Value = std::variant<UnknownRole, ModelNotReady, OutsideManagedDirectory, BusyWhileDownloading, NotDownloading>;

    static ModelStoreError unknownRole(LocalModelRole role) { return ModelStoreError(UnknownRole{role}); }
    static ModelStoreError modelNotReady(LocalModelRole role) { return ModelStoreError(ModelNotReady{role}); }
    static ModelStoreError outsideManagedDirectory(std::string path) {
        return ModelStoreError(OutsideManagedDirectory{std::move(path)});
    }
    static ModelStoreError busyWhileDownloading() { return ModelStoreError(BusyWhileDownloading{}); }
    static ModelStoreError notDownloading() { return ModelStoreError(NotDownloading{}); }

    explicit ModelStoreError(Value value);

    const Value& value() const { return value_; }
    const std::string& description() const { return description_; }
    // Can be noexcept because the text already exists; the pointer lasts only as long as this
    // error object.
    const char* what() const noexcept override { return description_.c_str(); }
    bool operator==(const ModelStoreError& other) const { return value_ == other.value_; }

private:
    // Must stay declared before description_, whose initializer reads it: members are initialized
    // in declaration order.
    Value value_;
    std::string description_;
};

}  // namespace sorvane::workspace
