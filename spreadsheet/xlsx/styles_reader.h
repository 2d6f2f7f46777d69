// The reader of the style-sheet part: only the number of cell formats (cellXfs),
// which bounds the style index of every cell.
//
// Threading: on the loading thread.
#pragma once

#include "package/byte_stream.h"

namespace lorvane::xlsx {

// The number of xf elements in cellXfs.
int readCellFormatCount(InputStream& part);

}  // namespace lorvane::xlsx
