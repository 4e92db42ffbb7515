#pragma once
// The body of an RTF document: the walk's paragraphs, runs, links, pictures
// and tables spelled as RTF. The tables of fonts and colours fill up on the
// way; the caller writes them, and the list table, into the header afterwards.

#include "engine/output/DocumentWalk.h"
#include "engine/output/Pictures.h"

#include <QByteArray>

namespace qm::engine {

class FontTable;
class RtfColorTable;
class RtfOutput;

class RtfBodyWriter : public DocumentVisitor {
public:
    RtfBodyWriter(RtfOutput& out, FontTable& fonts, RtfColorTable& colors, const ListNumbering& lists,
                  const ResourceLookup& resources, int defaultHalfPoints);

    void beginParagraph(const Paragraph& paragraph) override;
    void endParagraph(const Paragraph& paragraph) override;
    void run(const Paragraph& paragraph, const QTextFragment& fragment, const QTextCharFormat& format) override;
    void picture(const Paragraph& paragraph, const QTextFragment& fragment, const QTextImageFormat& image) override;
    bool beginLink(const Paragraph& paragraph, const QString& href) override;
    void endLink(const Paragraph& paragraph) override;
    void beginRow(const Table& table, int row, const QList<TableSlot>& rowSlots) override;
    void endRow(const Table& table, int row, const QList<TableSlot>& rowSlots) override;
    void endCell(const Table& table, const TableSlot& slot, bool endsWithParagraph) override;

private:
    void writeParagraphStart(int depth);
    void writeParagraphFormat(const Paragraph& paragraph);
    void writeCharFormat(const QTextCharFormat& format, const TextFlow& flow);
    void writeRowDefinition(const Table& table, int row, const QList<TableSlot>& rowSlots);
    void writeBorder(const char* side, qreal widthPixels, int style, const QBrush& brush);

    RtfOutput& m_out;
    FontTable& m_fonts;
    RtfColorTable& m_colors;
    const ListNumbering& m_lists;
    PictureCache m_pictures;
    const int m_defaultHalfPoints;
};

} // namespace qm::engine
