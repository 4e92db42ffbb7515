#pragma once
// The engine's writers as the tests call them: a document in, its bytes out,
// with the options the document itself gives (its page).

#include "engine/output/HtmlWriter.h"
#include "engine/output/OdtWriter.h"
#include "engine/output/Outputs.h"
#include "engine/output/PdfWriter.h"
#include "engine/output/TextWriter.h"
#include "engine/output/rtf/RtfWriter.h"

#include <QBuffer>

namespace qm::engine {

inline QByteArray WrittenBytes(const EngineDocument& document,
                               void (*write)(const EngineDocument&, const WriteOptions&, QIODevice&),
                               const WriteOptions& options)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(document, options, buffer);
    return bytes;
}

inline QByteArray WriteRtf(const EngineDocument& d) { return WrittenBytes(d, &WriteRtf, DefaultWriteOptions(d)); }
inline QByteArray WritePdf(const EngineDocument& d) { return WrittenBytes(d, &WritePdf, DefaultWriteOptions(d)); }
inline QByteArray WriteOdt(const EngineDocument& d) { return WrittenBytes(d, &WriteOdt, DefaultWriteOptions(d)); }
inline QByteArray WriteHtml(const EngineDocument& d) { return WrittenBytes(d, &WriteHtml, DefaultWriteOptions(d)); }
inline QByteArray WritePlainText(const EngineDocument& d)
{
    return WrittenBytes(d, &WritePlainText, DefaultWriteOptions(d));
}

} // namespace qm::engine
