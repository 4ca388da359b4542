#pragma once

#include <cstddef>
#include <string>

namespace sorvane::glimpsa::test {

/// A real PNG picture of `size` bytes exactly (padded with a text chunk);
/// at least a few hundred bytes.
std::string pngOfSize(std::size_t size);

/// A small real PNG picture.
std::string smallPNG();

/// A one-colour PNG picture of the given size.
std::string swatchPNG(int width, int height);

}  // namespace sorvane::glimpsa::test
