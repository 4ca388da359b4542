#pragma once

#include <cstddef>
#include <string>

namespace sorvane::bench {

/// Prose, lists, a table, quotes, inline code and one fenced block per
/// section, repeated with a counter to `bytes` so no two sections are the
/// same; with `pictures`, a picture per section too (figures/figure0-7.png).
std::string mixedSectionsDocument(std::size_t bytes, bool pictures = false);

/// Headings, paragraphs with inline markup, lists, task boxes, quotes and a
/// fenced code block every few sections, repeated to `bytes`: a note as a
/// document window shows it.
std::string windowBenchDocument(std::size_t bytes);

}  // namespace sorvane::bench
