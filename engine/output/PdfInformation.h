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

// A text string of PDF: UTF-16 with its byte order mark, in hexadecimal.
QByteArray PdfTextString(const QString& text);

// A date of PDF (D:YYYYMMDDHHmmSS with its offset from UTC).
QByteArray PdfDate(const QDateTime& time);

} // namespace qm::engine
