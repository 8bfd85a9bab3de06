// local_file.h: opens a name strictly as a local regular file, the one way every decoder
// reaches a file's bytes.
#pragma once

#include <string>

namespace lirovanto::sound {

// Opens `path` read-only; it must be a non-empty regular file (never a FIFO, device or
// folder). Returns the descriptor, which the caller closes. Throws SoundError: FILE_NOTFOUND,
// FILE_ACCESS, FILE_NOTREGULAR, FILE_BAD, FORMAT (empty), MEMORY.
int openLocalFile(const std::string& path);

// Reads up to `size` bytes, retrying after signals. The count, 0 at the end, -1 on error.
long readLocalFile(int fd, void* buffer, unsigned long size) noexcept;

}  // namespace lirovanto::sound
