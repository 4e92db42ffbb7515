#pragma once
// Documents for the RTF writer tests, built from HTML the way the reader does.

#include "engine/document/EngineDocument.h"
#include "tests/common/DocumentWriters.h"
#include "engine/output/rtf/RtfWriter.h"
#include "tests/common/RtfReader.h"

#include <QFont>
#include <QTextDocument>

namespace qm::test {

// A document with a fixed default font (Arial 11 pt), so output does not
// depend on the desktop's font.
inline engine::EngineDocument DocumentFromHtml(const QString& html)
{
    engine::EngineDocument document;
    document.text = std::make_unique<QTextDocument>();
    document.text->setDefaultFont(QFont(QStringLiteral("Arial"), 11));
    document.text->setHtml(html);
    return document;
}

inline RtfReader RtfOfHtml(const QString& html)
{
    return RtfReader(engine::WriteRtf(DocumentFromHtml(html)));
}

} // namespace qm::test
