#include "RtfWriter.h"

#include "RtfBodyWriter.h"
#include "RtfColorTable.h"
#include "RtfFontTable.h"
#include "RtfListTable.h"
#include "RtfOutput.h"
#include "engine/document/PageSetup.h"
#include "RtfResourceLookup.h"
#include "engine/document/Units.h"

#include <QTextDocument>

namespace qm::engine {

namespace {

int defaultHalfPoints(const QFont& font)
{
    qreal points = 12;
    if (font.pointSizeF() > 0)
        points = font.pointSizeF();
    else if (font.pixelSize() > 0)
        points = font.pixelSize() * 0.75;
    return qBound(2, qRound(points * 2), 3276);
}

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
    QTextDocument empty;
    QTextDocument* text = document.text ? document.text.get() : &empty;

    const PageSetup& page = options.page;
    const QFont defaultFont = text->defaultFont();
    RtfFontTable fonts(defaultFont.families().isEmpty() ? QStringList{defaultFont.family()}
                                                        : defaultFont.families());
    RtfColorTable colors;
    const int indentStep = qMax(1, PixelsToTwips(text->indentWidth()));
    RtfListTable lists(indentStep);
    const RtfResourceLookup resources(text);

    RtfOutput body;
    body.reserve(qsizetype(text->characterCount()) * 5 / 4 + 4096);
    RtfBodyContext context{body, fonts, colors, lists, resources};
    context.textWidth = page.textWidth();
    context.defaultHalfPoints = defaultHalfPoints(defaultFont);
    context.indentStep = indentStep;
    RtfBodyWriter(*text, context).write();

    RtfOutput head;
    head.raw("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\\deftab720");
    head.newline();
    fonts.write(head);
    colors.write(head);
    lists.write(head);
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

    WriteAll(device, head.take());
    WriteAll(device, body.bytes());
    WriteAll(device, "}\n");
}

} // namespace qm::engine
