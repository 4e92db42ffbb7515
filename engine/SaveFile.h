#pragma once
// Writing a finished document to its file, the same way for every format.

#include <QByteArray>
#include <QString>

namespace qm::engine {

// Writes the bytes atomically (a temporary file beside the target, renamed over
// it): a failed save never leaves a half-written file, and an old one stays whole
// until the new one is complete. A replaced file keeps its permissions. Raises
// qm::Failure (70 permission denied, 76 path not found, 75 other).
void SaveFileAtomically(const QByteArray& bytes, const QString& path);

} // namespace qm::engine
