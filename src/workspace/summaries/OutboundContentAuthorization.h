#pragma once

#include <mutex>

namespace sorvane::workspace {

/// Whether document content may be sent to an outside service: the user's
/// decision. Implementations answer synchronously, from any thread, without
/// suspending.
class OutboundContentAuthorizing {
public:
    virtual ~OutboundContentAuthorizing() = default;
    virtual bool isAuthorized() const = 0;
};

/// A fixed answer, for places without a setting.
class ConstantOutboundAuthorization final : public OutboundContentAuthorizing {
public:
    explicit ConstantOutboundAuthorization(bool authorized) : authorized_(authorized) {}
    bool isAuthorized() const override { return authorized_; }

private:
    const bool authorized_;
};

/// The answer the workspace keeps in step with the user's switch, shared with
/// the summary service; readers on any thread see a change at their next
/// check. Every read and write holds the lock; a read followed by a write is
/// two separate steps.
class MutableOutboundAuthorization final : public OutboundContentAuthorizing {
public:
    explicit MutableOutboundAuthorization(bool authorized) : value_(authorized) {}

    bool authorized() const;
    void setAuthorized(bool authorized);
    bool isAuthorized() const override { return authorized(); }

private:
    mutable std::mutex lock_;
    bool value_;
};

}  // namespace sorvane::workspace
