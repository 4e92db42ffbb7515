#pragma once
// Imports a message body written in RTF (one that carries no HTML or text of
// its own) as HTML, which the engine's HTML import then renders like any
// other body: paragraphs and their alignment and indents, fonts and sizes,
// bold, italic, underline, colours, list items with their markers, simple
// tables, links, and PNG or JPEG pictures (a metafile's PNG stand-in where the
// body has one), each picture a part of its own referred to by Content-ID.
//
// Hostile RTF is read in bounded time and memory: groups nested deeper than
// the importer follows, and what would make the HTML or the pictures larger
// than their budgets, are left out with a note at the end.

#include <QByteArray>
#include <QString>

#include <vector>

namespace qm::engine::outlook {

struct RtfPicture {
    QByteArray data;
    QByteArray mimeType; // image/png or image/jpeg
    QString contentId;   // what the HTML refers to as cid:<contentId>
};

struct ImportedRtf {
    QString html;
    std::vector<RtfPicture> pictures;
    bool leftOut = false; // a budget cut something off
};

struct RtfBudget {
    int depth = 200;                            // groups inside each other
    qsizetype html = qsizetype(32) << 20;       // characters of HTML
    qint64 pictureBytes = qint64(64) << 20;     // all pictures together
    int pictures = 500;
    int columns = 63;                           // cells a table row keeps
};

// `idPrefix` makes the pictures' Content-IDs unique within the message.
ImportedRtf ImportRtf(const QByteArray& rtf, const QString& idPrefix, const RtfBudget& budget = {});

} // namespace qm::engine::outlook
