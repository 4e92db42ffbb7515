/*
 * Builds a whole RTF file from an engine document. The body is walked first into its own buffer,
 * because the walk fills the font and color tables and the lists that the header must declare. The
 * header is then written with those tables, the document info and the page setup. Finally the
 * header, the body and the closing brace are written to the device in that order.
 */
#include "RtfWriter.h"

#include "RtfBodyWriter.h"
#include "RtfColorTable.h"
#include "RtfFontTable.h"
#include "RtfListTable.h"
#include "RtfOutput.h"
#include "engine/document/PageSetup.h"
#include "engine/output/DocumentWalk.h"
#include "engine/output/FontTable.h"
#include "engine/output/ResourceLookup.h"

#include <QTextDocument>

namespace qm::engine {

namespace {

// An empty value is left out entirely rather than written as an empty group.
void writeInfoText(RtfOutput& out, const char* name, const QString& text)
{
    if (text.isEmpty())
        return;
    out.open();
    out.word(name);
    out.text(text);
    out.close();
}

void writeInfo(RtfOutput& out, const DocumentInfo& info)
{
    out.open();
    out.word("info");
    writeInfoText(out, "title", info.title);
    writeInfoText(out, "author", info.author);
    if (info.created.isValid()) {
        // The time as the message gives it, with its own offset: the same
        // document on every machine, whatever its time zone.
        const QDateTime local = info.created.toOffsetFromUtc(info.created.offsetFromUtc());
        out.open();
        out.word("creatim");
        out.word("yr", local.date().year());
        out.word("mo", local.date().month());
        out.word("dy", local.date().day());
        out.word("hr", local.time().hour());
        out.word("min", local.time().minute());
        out.word("sec", local.time().second());
        out.close();
    }
    out.close();
    out.newline();
}

} // namespace

void WriteRtf(const EngineDocument& document, const WriteOptions& options, QIODevice& device)
{
    // A document without text is written from a local empty QTextDocument, so nothing below has to
    // handle a null text.
    QTextDocument empty;
    QTextDocument* text = document.text ? document.text.get() : &empty;

    const PageSetup& page = options.page;
    const QFont defaultFont = text->defaultFont();
    // When the default font lists no families, its single family name stands in as the list.
    FontTable fonts(defaultFont.families().isEmpty() ? QStringList{defaultFont.family()} : defaultFont.families());
    RtfColorTable colors;
    const ResourceLookup resources(text);
    const WalkMeasures measures = MeasuresOf(*text, page);
    DocumentWalk walk(*text, measures);

    RtfOutput body;
    // This reserves the text length plus a quarter for control words and escapes, plus 4096 bytes.
    // For example, 10000 characters reserve 16500 bytes. It is only a capacity hint, and the
    // buffer still grows as needed.
    body.reserve(qsizetype(text->characterCount()) * 5 / 4 + 4096);
    RtfBodyWriter writer(body, fonts, colors, walk.lists(), resources, measures.defaultHalfPoints);
    walk.walk(writer);

    RtfOutput head;
    head.raw("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\\deftab720");
    head.newline();
    WriteFontTable(head, fonts);
    colors.write(head);
    WriteListTable(head, walk.lists());
    head.raw("{\\*\\generator Quillmere;}");
    head.newline();
    writeInfo(head, document.info);
    head.word("paperw", page.paperWidth);
    head.word("paperh", page.paperHeight);
    head.word("margl", page.marginLeft);
    head.word("margr", page.marginRight);
    head.word("margt", page.marginTop);
    head.word("margb", page.marginBottom);
    head.word("viewkind", 1);
    head.newline();
    head.word("sectd");
    head.newline();

    // take() moves the header bytes out. The final "}" closes the group opened by {\rtf1.
    WriteAll(device, head.take());
    WriteAll(device, body.bytes());
    WriteAll(device, "}\n");
}

} // namespace qm::engine
