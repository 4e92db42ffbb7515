#pragma once
// RTF that carries the HTML or plain text a message was written in: Outlook
// and Exchange keep an HTML or plain-text body as RTF marked \fromhtml1 or
// \fromtext, with the original in \*\htmltag groups and in the text that
// \htmlrtf does not mark as added. The original comes back out of it.

#include <QByteArray>
#include <QString>

namespace qm::engine::outlook {

struct EncapsulatedBody {
    enum Kind { None, Html, Text };
    Kind kind = None;
    QString content;
};

// Which original the RTF carries, judged by its header.
EncapsulatedBody::Kind EncapsulationOf(const QByteArray& rtf);

// The original HTML or text; kind None when the RTF carries none (a real RTF
// body). Groups nested deeper than the reader follows are left out.
EncapsulatedBody Deencapsulate(const QByteArray& rtf);

} // namespace qm::engine::outlook
