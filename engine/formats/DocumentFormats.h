#pragma once
// Saving an engine document in any of its formats. The codes are the FileFormat
// numbers of SaveAs, the ones word processors use.

#include "engine/EngineDocument.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace qm::engine {

enum class SaveFormat {
    Text = 2,              // the document's text, UTF-8
    Rtf = 6,
    Html = 8,              // one self-contained page: pictures inline, nothing remote
    Pdf = 17,
    OpenDocumentText = 23, // .odt
};

// The format of a FileFormat number, or nothing for a number the engine does not write.
std::optional<SaveFormat> SaveFormatFromCode(int code);

// The usual file extension, without the dot: "rtf", "txt", "html", "pdf", "odt".
QString SaveFormatExtension(SaveFormat format);
// The format of such an extension (letter case ignored), or nothing.
std::optional<SaveFormat> SaveFormatFromExtension(const QString& extension);

// The bytes of the document in each format (same input, same bytes, except for
// the time of creation the PDF records).
QByteArray WritePdf(const EngineDocument& document);
QByteArray WriteOdt(const EngineDocument& document);
QByteArray WriteHtml(const EngineDocument& document);
QByteArray WritePlainText(const EngineDocument& document);
QByteArray WriteDocument(const EngineDocument& document, SaveFormat format);

// Writes the document in the format, atomically like the RTF writer. Raises
// qm::Failure (70 permission denied, 76 path not found, 75 other).
void SaveDocumentAs(const EngineDocument& document, const QString& path, SaveFormat format);

// HTML made safe to open anywhere: only the elements and attributes a text
// document uses; no scripts, event attributes, style sheet imports or
// references to anything outside the file (a picture's source is replaced by
// what `inlineImage` gives for it, a data: URL, or the picture is left out when
// it gives nothing); links only to web and mail addresses and within the page;
// a content security policy that lets the page load nothing.
QString SanitisedHtml(const QString& html, const std::function<QString(const QString& source)>& inlineImage);

} // namespace qm::engine
