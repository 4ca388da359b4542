#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sorvane::workspace::engine {

enum class DType { U32, F16, BF16, F32 };

std::size_t byteSize(DType dtype);
const char* dtypeName(DType dtype);

/// A tensor inside a mapped weights file: its shape and a view of its bytes.
struct TensorView {
    std::string name;
    DType dtype = DType::F32;
    std::vector<std::int64_t> shape;
    std::span<const std::byte> bytes;

    std::int64_t elementCount() const;

    template <typename T>
    const T* as() const {
        return reinterpret_cast<const T*>(bytes.data());
    }
};

}  // namespace sorvane::workspace::engine
