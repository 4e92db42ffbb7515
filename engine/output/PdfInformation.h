#pragma once
// The document information dictionary of a finished PDF. Qt's writer gives it a
// title and a creator but no author, so the writer appends an update of the
// file that replaces the dictionary with a whole one: a new version of the
// object, its cross-reference section and a trailer pointing back to the
// previous one, as every PDF reader expects of an edited file.

#include "engine/document/DocumentInfo.h"

#include <QByteArray>
#include <QString>

namespace qm::engine {

// The bytes to append to `pdf` so that its information dictionary holds the
// title, the author, the creator and producer given and the creation date; empty
// when `pdf` does not end in a trailer this can follow.
QByteArray PdfInformationUpdate(const QByteArray& pdf, const DocumentInfo& info, const QString& creator,
                                const QString& producer);

// Qt's writer dates its information dictionary with the time of writing; the
// date is overwritten in place (the same length, so every offset of the file
// stays) with the document's own date, or the first moment of 1980 when it has
// none: the same document gives the same bytes on every run.
void StampCreationDate(QByteArray& pdf, const QDateTime& created);

// A text string of PDF: UTF-16 with its byte order mark, in hexadecimal.
QByteArray PdfTextString(const QString& text);

// A date of PDF (D:YYYYMMDDHHmmSS with its offset from UTC).
QByteArray PdfDate(const QDateTime& time);

} // namespace qm::engine
