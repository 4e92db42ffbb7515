#pragma once
// word/document.xml: the walk's paragraphs, runs, links, pictures and tables
// spelled as WordprocessingML, then the page. The fonts, lists, links and
// pictures the text meets go to their parts through the tables given.

#include "DocxXml.h"
#include "engine/output/DocumentWalk.h"

#include <QHash>

namespace qm::engine {

class DocxPictures;
class DocxRelationships;
class FontTable;
struct PageSetup;

class DocxBody : public DocumentVisitor {
public:
    DocxBody(const QTextDocument& document, FontTable& fonts, DocxRelationships& relationships,
             DocxPictures& pictures, int defaultHalfPoints);

    // The whole part, the walk through the document's text included.
    QByteArray write(DocumentWalk& walk, const PageSetup& page);

    void beginParagraph(const Paragraph& paragraph) override;
    void endParagraph(const Paragraph& paragraph) override;
    void run(const Paragraph& paragraph, const QTextFragment& fragment, const QTextCharFormat& format) override;
    void picture(const Paragraph& paragraph, const QTextFragment& fragment, const QTextImageFormat& image) override;
    bool beginLink(const Paragraph& paragraph, const QString& href) override;
    void endLink(const Paragraph& paragraph) override;
    void beginTable(const Table& table) override;
    void endTable(const Table& table) override;
    void beginRow(const Table& table, int row, const QList<TableSlot>& rowSlots) override;
    void endRow(const Table& table, int row, const QList<TableSlot>& rowSlots) override;
    void beginCell(const Table& table, const TableSlot& slot, const TextFlow& flow) override;
    void endCell(const Table& table, const TableSlot& slot, bool endsWithParagraph) override;

private:
    void writeParagraphProperties(const Paragraph& paragraph);
    // The run's properties; the parent is opened first when there are any.
    void writeRunProperties(const QTextCharFormat& format, const TextFlow& flow, LazyElement* parent = nullptr);
    void writeRunText(QStringView text);

    DocxXml m_x;
    FontTable& m_fonts;
    DocxRelationships& m_relationships;
    DocxPictures& m_pictures;
    const int m_defaultHalfPoints;
    QHash<QString, QString> m_links; // target → relationship
};

} // namespace qm::engine
