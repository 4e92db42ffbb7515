#pragma once
// The structure of an OLE2 compound file, checked before the container library
// reads it: every number the file gives is held against the file itself. A
// damaged or hostile file (a sector chain that loops or runs out of the file, a
// stream that claims more bytes than there are, a directory that loops or
// nests without end) is refused here with its reason, so the library only ever
// sees files whose every chain ends and whose directory it can walk in bounded
// time and stack.

#include <QByteArray>
#include <QString>

#include <functional>

namespace qm::engine::outlook {

// Reads `size` bytes at `offset` into `into`; false when they are not there.
using ReadAt = std::function<bool(qint64 offset, char* into, qint64 size)>;

// Why the compound file of `fileSize` bytes read through `read` cannot be read
// safely; empty when it can.
QString CompoundFileDamage(const ReadAt& read, qint64 fileSize);

} // namespace qm::engine::outlook
