#pragma once
// Deciding what a file holds: a MIME message (parsed by GMime), an HTML page, or
// plain text.

#include "GMimeSupport.h"

#include <QByteArray>

namespace qm::engine::reader {

// The message in `bytes` (already mended by MessageRepair), or null when they do
// not hold a plausible message: one with a known header field, an X- field, or a
// Content-* field of its own. The parser keeps the bytes' stream, so the parts'
// content streams give their place in `bytes`.
// `source`, when given, is a stream of the same bytes to parse instead.
GRef<GMimeMessage> parseMessage(const QByteArray& bytes, GMimeStream* source = nullptr);

// Whether text that is not a message reads as an HTML page.
bool looksLikeHtml(const QByteArray& bytes);

} // namespace qm::engine::reader
