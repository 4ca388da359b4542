#pragma once

#include "platform/result/Result.h"
#include "workspace/summaries/SummaryFailure.h"

namespace sorvane::workspace {

/// The return type of every fallible summary operation (no exception leaves
/// the module).
template <class T, class E = SummaryFailure>
using SummaryResult = platform::Result<T, E>;

}  // namespace sorvane::workspace
