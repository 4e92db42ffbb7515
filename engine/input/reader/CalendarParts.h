#pragma once
// The calendar parts of a message (a text/calendar part, an .ics attachment:
// invitations, cancellations, replies) read into the event blocks the
// document shows after the header block. Attached messages have their own.

#include "GMimeInclude.h"

#include <QString>

namespace qm::engine::reader {

class MessageResources;

// Whether the part holds a calendar (by its type, or by an .ics or .vcs name).
bool isCalendarPart(GMimeObject* object);

// The event blocks of the message's calendar parts as HTML (the same calendar
// sent twice, as a part and as an attachment, shows once); a line saying why
// for one that cannot be read; empty when the message has none.
QString calendarBlocksHtml(GMimeMessage* message, MessageResources& resources);

// Puts `blocks` into `html` where they belong: after the header block that
// `marker` begins, else directly after the body start tag, else first.
QString withBlocksAfterHeader(const QString& html, const QString& blocks, const QString& marker);

} // namespace qm::engine::reader
