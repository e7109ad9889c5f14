// Replacing a file whole, for files that other programs read while tessel rewrites them.
#pragma once

#include <cstddef>

// The contents go to a temporary file created exclusively in the target's directory (a name that
// starts with a dot, so no reader that picks files by their ending takes it), readable by all,
// flushed to the disk and renamed over the target; a reader sees the old file or the new one,
// never a part. False with errno's value in *error when any step fails; the temporary file is
// removed again.
bool ReplaceFileWhole(const char* path, const char* data, size_t size, int* error);
