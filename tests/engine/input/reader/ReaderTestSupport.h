#pragma once
// Helpers for the reader tests: messages written inline, and views of the
// rendered document.

#include "engine/document/EngineDocument.h"
#include "engine/input/OpenDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

namespace qm::test {

// A message written with LF line ends in the test, with CRLF as on the wire.
inline QByteArray crlf(QByteArray text)
{
    text.replace("\r\n", "\n");
    text.replace("\n", "\r\n");
    return text;
}

inline engine::EngineDocument open(const QByteArray& bytes)
{
    return engine::OpenDocumentFromBytes(bytes);
}

inline QStringList lines(const engine::EngineDocument& document)
{
    QStringList out;
    for (QTextBlock block = document.text->begin(); block.isValid(); block = block.next())
        out << block.text();
    return out;
}

inline QString plain(const engine::EngineDocument& document)
{
    return document.text->toPlainText();
}

// The lines after the engine's own header lines (From, To, Subject, Date and an
// empty line), when the document begins with them.
inline QStringList bodyLines(const engine::EngineDocument& document)
{
    QStringList l = lines(document);
    if (l.size() >= 5 && l[0].startsWith(QLatin1String("From: ")) && l[1].startsWith(QLatin1String("To: ")) &&
        l[2].startsWith(QLatin1String("Subject: ")) && l[3].startsWith(QLatin1String("Date: ")) && l[4].isEmpty())
        l = l.mid(5);
    return l;
}

inline QString body(const engine::EngineDocument& document)
{
    return bodyLines(document).join(QLatin1Char('\n'));
}

// Every image name in the document, in order.
inline QStringList imageNames(const QTextDocument& document)
{
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                names << it.fragment().charFormat().toImageFormat().name();
    return names;
}

// A PNG of one colour.
QByteArray pngOfSize(int width, int height, Qt::GlobalColor color);

// A small valid PNG (2 x 3 red pixels).
QByteArray tinyPng();

} // namespace qm::test
