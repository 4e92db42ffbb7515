#pragma once
// Reads a TNEF stream (application/ms-tnef, usually named winmail.dat): the
// attributes Outlook and Exchange put into a MIME message, with the message's
// properties, its recipients and its attachments, into the same OutlookMessage
// a .msg file gives.

#include "OutlookMessage.h"

namespace qm::engine::outlook {

// Whether the bytes begin like a TNEF stream.
bool LooksLikeTnef(const QByteArray& bytes);

// The message in the stream. Raises qm::Failure with the reason when the bytes
// are no TNEF stream or end inside an attribute, a count or a value.
OutlookMessage ReadTnef(const QByteArray& bytes);

} // namespace qm::engine::outlook
