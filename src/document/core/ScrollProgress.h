#pragma once

namespace sorvane::document {

/// How far down a page is scrolled, from 0 (top) to 1 (bottom): the offset
/// over the distance the page can scroll, clamped; 0 for a page that cannot
/// scroll or with numbers that are not finite. The editor opens at the
/// preview's progress.
double scrollProgress(double offset, double visibleHeight, double documentHeight);

}  // namespace sorvane::document
