#pragma once
// What a PDF says about itself: its document information dictionary and its
// metadata stream, both from the message (title, author, date).

#include "engine/document/DocumentInfo.h"

#include <QByteArray>
#include <QString>

namespace qm::engine {

// The document information dictionary ("<<...>>"): title, author, creator,
// producer and the creation date.
QByteArray PdfInformationDictionary(const DocumentInfo& info, const QString& creator, const QString& producer);

// The XMP metadata stream with the same title, author, creator and date.
QByteArray PdfXmpMetadata(const DocumentInfo& info, const QString& creator);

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
