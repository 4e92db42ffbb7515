#pragma once
// Reading the temporary copy of a message into memory, the first step of its
// preparation.

#include <QByteArray>
#include <QString>

namespace qm {

class MessageBoxes;

// The file's bytes; "" for a missing file, "empty file" for a 0-byte file; a file
// with a UTF-16 byte-order mark comes back as UTF-8. Reports its own failures
// (location ReadFileToString, with the path). asInFile, when given, tells
// whether the text is exactly the bytes in the file (read whole, nothing decoded
// or put in their place, no step failed).
QByteArray ReadFileToString(const QString& path, MessageBoxes& boxes, bool* asInFile = nullptr);

} // namespace qm
