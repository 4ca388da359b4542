#pragma once

#include "workspace/library/LibrarySnapshot.h"
#include "workspace/library/ReadingAnnotation.h"

namespace sorvane::workspace::detail {

/// File ids as the stored JSON gives them back, mapped to the files they
/// were written for. A file name that is not UTF-8 is stored with U+FFFD in
/// place of its bad bytes; such a stored id names the one file of `files`
/// that reads back as it. Ids that several files read back as, or that
/// another file really has, are left out.
FileRenames storedFileIDs(const LibraryFileMap& files);

}  // namespace sorvane::workspace::detail
