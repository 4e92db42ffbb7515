#pragma once
// Outlook message files (.msg) as an input kind: any compound file is taken
// as one, and one that holds no message, or is damaged, fails with its reason
// when it is converted. The conversion copies the message as MIME (the header
// block, the preparation and every output format then work as for .eml).

#include "engine/input/Inputs.h"

namespace qm::engine {

// Whether the first bytes are those of a compound file.
bool ClaimsOutlookMessage(const QString& path, const QByteArray& head);

// The one message of a .msg file, with its subject and Message-ID when asked.
std::unique_ptr<MessageSource> OpenOutlookMessage(const QString& path, bool summaries);

// Writes the .msg file at `path` to `fd` as a MIME message. Raises qm::Failure
// with the reason when it cannot be read or the MIME cannot be written.
void WriteOutlookMessageAsMime(const QString& path, int fd);

// The same from the bytes of a .msg file.
QByteArray OutlookMessageAsMime(const QByteArray& msg);

} // namespace qm::engine
