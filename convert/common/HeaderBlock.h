#pragma once
// The visible block of sender, recipients, subject and date that goes at the top
// of a message's HTML body.

#include <QByteArray>
#include <QString>

namespace qm {

struct HeaderValues;

// A field line decoded for display: the field name as it stands, the value with
// its encoded words decoded and raw 8-bit text read in `charset` (the one the
// message declares for its text) when it fits, else as UTF-8 when valid, else as
// windows-1252.
QString DecodeHeaderLine(const QByteArray& line, const QByteArray& charset = {});

// The block as plain ASCII HTML: the header-block mark, then From, To, Subject,
// Date, each followed by "<br>", then one more "<br>". Nothing in a value can act as markup: angle
// brackets in From and To become square brackets (addresses read naturally), in
// Subject and Date they become character references, as do "&", "=" (so a
// quoted-printable body cannot misread it) and every non-ASCII character (so the
// body's own charset does not matter).
QByteArray HeaderBlockHtml(const HeaderValues& values, const QByteArray& charset = {});

} // namespace qm
