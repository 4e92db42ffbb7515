#pragma once
// A file that holds one message, with or without an mbox envelope line before
// it. Anything textual is read as a message (a file that only looks odd, an
// empty file); what is plainly something else is refused with what it is.

#include "Inputs.h"

namespace qm::engine {

// What a file is when it is plainly no e-mail message, judged by its first
// bytes: binary data (zero bytes before a whole mail header has ended), a
// compound file (an Outlook message, say), a ZIP or PDF
// file, an RTF document. Empty when it may be a message.
QString NotAMessage(const QByteArray& head);

// The one message of a message file.
std::unique_ptr<MessageSource> OpenMessageFile(const QString& path, bool summaries);

// Subject and Message-ID of a message file given by its native path; empty
// when it cannot be read. Never follows a link.
InputMessage MessageSummary(const QByteArray& nativePath);

// The bytes of a message file given by its native path, never through a link.
// Raises a failure when it cannot be read.
QByteArray ReadMessageFile(const QByteArray& nativePath);

} // namespace qm::engine
