/*
 * Guards one flag with a mutex; the lock is mutable because the const getter takes it too.
 */
#include "workspace/summaries/OutboundContentAuthorization.h"

namespace sorvane::workspace {

bool MutableOutboundAuthorization::authorized() const
{
    std::lock_guard guard(lock_);
    return value_;
}

void MutableOutboundAuthorization::setAuthorized(bool authorized)
{
    std::lock_guard guard(lock_);
    value_ = authorized;
}

}  // namespace sorvane::workspace
