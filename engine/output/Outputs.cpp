/*
 * Holds the one table of output formats and the lookups built on it. Writing goes either into
 * memory or through an atomic save, each by calling the format's write function with the document
 * and options.
 */
#include "Outputs.h"

#include "HtmlWriter.h"
#include "OdtWriter.h"
#include "PdfAttachmentsWriter.h"
#include "PdfaWriter.h"
#include "SaveFile.h"
#include "TextWriter.h"
#include "docx/DocxWriter.h"
#include "rtf/RtfWriter.h"

#include "support/Failure.h"

#include <QBuffer>

namespace qm::engine {

const QList<OutputFormat>& OutputFormats()
{
    // The table is built once, on the first call. Its order is that of OutputFormatNames, and its
    // first entry is the default. The pdfa code 99 and the flags for which formats embed files are
    // set only here.
    static const QList<OutputFormat> formats{
        {QStringLiteral("rtf"), QStringLiteral("rtf"), 6, QStringLiteral("Rich Text Format (default)"), &WriteRtf, false},
        {QStringLiteral("pdf"), QStringLiteral("pdf"), 17, QStringLiteral("PDF"), &WritePdfWithAttachments, true},
        {QStringLiteral("pdfa"), QStringLiteral("pdf"), 99, QStringLiteral("archival PDF (PDF/A-3b) with the message and its attachments inside"), &WritePdfa, true},
        {QStringLiteral("odt"), QStringLiteral("odt"), 23, QStringLiteral("OpenDocument text"), &WriteOdt, false},
        {QStringLiteral("docx"), QStringLiteral("docx"), 16, QStringLiteral("Office Open XML text"), &WriteDocx, false},
        {QStringLiteral("html"), QStringLiteral("html"), 8, QStringLiteral("one self-contained HTML page"), &WriteHtml, false},
        {QStringLiteral("txt"), QStringLiteral("txt"), 2, QStringLiteral("plain text, UTF-8"), &WritePlainText, false},
    };
    return formats;
}

WriteOptions DefaultWriteOptions(const EngineDocument& document) { return WriteOptions{document.page}; }

const OutputFormat* OutputFormatNamed(const QString& id)
{
    // The first match wins, so a duplicate id or code would hide later entries.
    for (const OutputFormat& format : OutputFormats())
        if (format.id.compare(id, Qt::CaseInsensitive) == 0)
            return &format;
    return nullptr;
}

const OutputFormat* OutputFormatOfCode(int fileFormat)
{
    for (const OutputFormat& format : OutputFormats())
        if (format.fileFormat == fileFormat)
            return &format;
    return nullptr;
}

QStringList OutputFormatNames()
{
    QStringList names;
    for (const OutputFormat& format : OutputFormats())
        names << format.id;
    return names;
}

QByteArray WriteDocument(const EngineDocument& document, const OutputFormat& format, const WriteOptions& options)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Opened write-only on an empty array, so the result holds just what the writer wrote.
    buffer.open(QIODevice::WriteOnly);
    format.write(document, options, buffer);
    return bytes;
}

void SaveDocumentAs(const EngineDocument& document, const QString& path, const OutputFormat& format,
                    const WriteOptions& options)
{
    // The lambda hands the writer whatever device SaveFileAtomically gives it.
    SaveFileAtomically(path, [&](QIODevice& device) { format.write(document, options, device); });
}

void WriteAll(QIODevice& device, const QByteArray& bytes)
{
    // A short write counts as a failure, as does -1 for an error.
    if (device.write(bytes) != bytes.size())
        raise(err::PathFileAccess);
}

} // namespace qm::engine
