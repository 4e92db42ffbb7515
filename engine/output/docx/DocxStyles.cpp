/*
 * Writes the style, font table and settings parts. The FontTable's font 0 is the default face in
 * styles.xml. fontTable.xml lists every font in the table with its alternative. Runs and
 * paragraphs without their own properties fall back to the defaults set here.
 */
#include "DocxStyles.h"

#include "DocxXml.h"
#include "engine/output/FontTable.h"

namespace qm::engine {

using namespace Qt::StringLiterals;

QByteArray DocxStylesXml(const FontTable& fonts, int defaultHalfPoints)
{
    DocxXml x;
    x.start(u"w:styles"_s);
    x.attr(u"xmlns:w"_s, docx::WordNs);
    x.start(u"w:docDefaults"_s);
    x.start(u"w:rPrDefault"_s);
    x.start(u"w:rPr"_s);
    x.empty(u"w:rFonts"_s);
    // East Asian text keeps the word processor's own face for it.
    for (const QString& script : {u"w:ascii"_s, u"w:hAnsi"_s, u"w:cs"_s})
        x.attr(script, fonts.name(0));
    // Sizes are in half-points, so 24 is 12 point; the complex-script size takes the same value.
    x.val(u"w:sz"_s, defaultHalfPoints);
    x.val(u"w:szCs"_s, defaultHalfPoints);
    x.end();
    x.end(); // rPrDefault
    x.start(u"w:pPrDefault"_s);
    x.start(u"w:pPr"_s);
    // By default there is no space after a paragraph and single line spacing: 240 with the auto
    // rule.
    x.empty(u"w:spacing"_s);
    x.attr(u"w:after"_s, 0);
    x.attr(u"w:line"_s, 240);
    x.attr(u"w:lineRule"_s, u"auto"_s);
    x.end();
    x.end(); // pPrDefault
    x.end(); // docDefaults
    // Paragraphs, characters and tables each get a default style, empty apart from its name, so
    // the document defaults above are all these styles carry.
    x.start(u"w:style"_s);
    x.attr(u"w:type"_s, u"paragraph"_s);
    x.attr(u"w:default"_s, 1);
    x.attr(u"w:styleId"_s, u"Normal"_s);
    x.val(u"w:name"_s, u"Normal"_s);
    x.empty(u"w:qFormat"_s);
    x.end();
    x.start(u"w:style"_s);
    x.attr(u"w:type"_s, u"character"_s);
    x.attr(u"w:default"_s, 1);
    x.attr(u"w:styleId"_s, u"DefaultParagraphFont"_s);
    x.val(u"w:name"_s, u"Default Paragraph Font"_s);
    x.end();
    x.start(u"w:style"_s);
    x.attr(u"w:type"_s, u"table"_s);
    x.attr(u"w:default"_s, 1);
    x.attr(u"w:styleId"_s, u"TableNormal"_s);
    x.val(u"w:name"_s, u"Normal Table"_s);
    x.end();
    x.end(); // styles
    return x.finish();
}

QByteArray DocxFontTableXml(const FontTable& fonts)
{
    DocxXml x;
    x.start(u"w:fonts"_s);
    x.attr(u"xmlns:w"_s, docx::WordNs);
    for (int i = 0; i < fonts.count(); ++i) {
        x.start(u"w:font"_s);
        x.attr(u"w:name"_s, fonts.name(i));
        // A font without an alternative gets no w:altName.
        if (!fonts.alternative(i).isEmpty())
            x.val(u"w:altName"_s, fonts.alternative(i));
        x.end();
    }
    x.end();
    return x.finish();
}

QByteArray DocxSettingsXml()
{
    DocxXml x;
    x.start(u"w:settings"_s);
    x.attr(u"xmlns:w"_s, docx::WordNs);
    // Default tab stops every 720 twips, which is half an inch.
    x.val(u"w:defaultTabStop"_s, 720);
    x.val(u"w:characterSpacingControl"_s, u"doNotCompress"_s);
    x.start(u"w:compat"_s);
    x.empty(u"w:compatSetting"_s);
    x.attr(u"w:name"_s, u"compatibilityMode"_s);
    x.attr(u"w:uri"_s, u"http://schemas.microsoft.com/office/word"_s);
    x.attr(u"w:val"_s, 15);
    x.end();
    x.end();
    return x.finish();
}

} // namespace qm::engine
