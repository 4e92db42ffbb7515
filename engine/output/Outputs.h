#pragma once
// The formats a document is written in. Each is one writer behind the small
// interface below, found through one table (Outputs.cpp): the converter's
// --format names, its help text and the FileFormat codes of SaveAs all come
// from it. A new format is a file pair with its writer and a line in the table.

#include "engine/document/EngineDocument.h"
#include "engine/document/PageSetup.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace qm::engine {

// What a writer is told besides the document.
struct WriteOptions {
    PageSetup page; // the page of the formats that have pages
};

// The options a document is written with when nobody asks for others: the page
// it was laid out for.
WriteOptions DefaultWriteOptions(const EngineDocument& document);

struct OutputFormat {
    QString id;          // its name for --format, lower case: "rtf"
    QString extension;   // of its files, without the dot
    int fileFormat;      // its FileFormat code of SaveAs
    QString description; // a few words for help texts
    // Writes the document to the device; raises qm::Failure when it cannot.
    void (*write)(const EngineDocument& document, const WriteOptions& options, QIODevice& device);
    // Whether its files can carry the message and its attachments as embedded files.
    bool embedsFiles;
};

// Every format, the default (RTF) first.
const QList<OutputFormat>& OutputFormats();

// The format of a name (letter case ignored) or a FileFormat code; null when none.
const OutputFormat* OutputFormatNamed(const QString& id);
const OutputFormat* OutputFormatOfCode(int fileFormat);

// The names, in the table's order.
QStringList OutputFormatNames();

// The document's bytes in the format.
QByteArray WriteDocument(const EngineDocument& document, const OutputFormat& format, const WriteOptions& options);

// Writes the document in the format to path atomically: a failed save never
// leaves a half-written file, and an existing one stays whole until the new one
// is complete. Raises qm::Failure (70 permission denied, 76 path not found, 75 other).
void SaveDocumentAs(const EngineDocument& document, const QString& path, const OutputFormat& format,
                    const WriteOptions& options);

// For writers: all of bytes to the device, or a failure (75).
void WriteAll(QIODevice& device, const QByteArray& bytes);

} // namespace qm::engine
