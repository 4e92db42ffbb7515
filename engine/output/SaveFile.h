#pragma once
// Writing a finished document to its file, the same way for every format.

#include <QString>

#include <functional>

class QIODevice;

namespace qm::engine {

// Writes a file atomically: `write` fills a temporary file beside the target,
// which is then renamed over it. A failed save (also one that `write` raises)
// never leaves a half-written file, and an old one stays whole until the new
// one is complete. A replaced file keeps its permissions. Raises qm::Failure
// (70 permission denied, 76 path not found, 75 other).
void SaveFileAtomically(const QString& path, const std::function<void(QIODevice& device)>& write);

} // namespace qm::engine
