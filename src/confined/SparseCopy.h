#pragma once

// Copies a file's bytes between two open descriptors, keeping its holes: only
// the data the file holds is copied (SEEK_DATA/SEEK_HOLE, copy_file_range
// where the file systems allow it), so a sparse file of any apparent size
// takes on the target no more room than on the source.
namespace sparsecopy {

// Copies from (read from its start) into to (empty, writable), then sets to's
// size to from's. False with errno set on failure.
bool copy(int from, int to);

}  // namespace sparsecopy
