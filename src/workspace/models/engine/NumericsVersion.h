#pragma once

namespace sorvane::workspace::engine {

/// Raised whenever a change to the kernels, operations or pooling alters any output
/// value: stored vectors made under another version must not be mixed with new ones.
inline constexpr int kNumericsVersion = 3;

}  // namespace sorvane::workspace::engine
