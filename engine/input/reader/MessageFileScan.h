#pragma once
// A large message judged from its file in pieces, so that it can be parsed from
// the file without ever being held in memory whole.

#include "engine/input/MessageOutline.h"

#include <QtGlobal>

#include <optional>

namespace qm::engine::reader {

// Where the part budget ends in the file (-1: nowhere) when the file begins
// like a message and reads the same without mending; nothing when it needs
// mending, is no message, has a line too long to judge in pieces, or cannot be
// read: the caller then reads it whole, as any smaller file.
std::optional<qint64> ScanMessageFile(int fd, qint64 size);

} // namespace qm::engine::reader
