/*
 * Writes the walk's lists as word/numbering.xml. Each list gets an abstract numbering with every
 * level filled in, and only the level the list sits at takes the list's own style, start and
 * affixes. Each abstract numbering is then followed by a w:num that points at it. Abstract ids run
 * from zero and w:num ids from one, so list i is named by numId i + 1. Nothing is written when
 * there are no lists, so the caller can leave the part out.
 */
#include "DocxNumbering.h"

#include "DocxXml.h"
#include "engine/output/ListNumbering.h"

namespace qm::engine {

using namespace Qt::StringLiterals;

namespace {

// Any style not named here, the bullet styles among them, comes out as bullet.
QString numberFormat(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDecimal: return u"decimal"_s;
    case QTextListFormat::ListUpperRoman: return u"upperRoman"_s;
    case QTextListFormat::ListLowerRoman: return u"lowerRoman"_s;
    case QTextListFormat::ListUpperAlpha: return u"upperLetter"_s;
    case QTextListFormat::ListLowerAlpha: return u"lowerLetter"_s;
    default: return u"bullet"_s;
    }
}

// A number's prefix or suffix as a level text holds it: "%" starts a placeholder there.
QString cleanAffix(const QString& text) { return QString(text).remove(u'%'); }

} // namespace

QByteArray DocxNumberingXml(const ListNumbering& lists)
{
    if (lists.lists().isEmpty())
        return {};
    DocxXml x;
    x.start(u"w:numbering"_s);
    x.attr(u"xmlns:w"_s, docx::WordNs);
    for (int i = 0; i < lists.lists().size(); ++i) {
        const NumberedList& list = lists.lists()[i];
        x.start(u"w:abstractNum"_s);
        x.attr(u"w:abstractNumId"_s, i);
        x.val(u"w:multiLevelType"_s, u"multilevel"_s);
        // The levels a list does not sit at still get decimal, a start of 1 and a "." suffix, so
        // every level is a complete entry.
        for (int level = 0; level < ListNumbering::Levels; ++level) {
            const bool own = level == list.level;
            const QTextListFormat::Style style = own ? list.style : QTextListFormat::ListDecimal;
            x.start(u"w:lvl"_s);
            x.attr(u"w:ilvl"_s, level);
            x.val(u"w:start"_s, own ? list.start : 1);
            x.val(u"w:numFmt"_s, numberFormat(style));
            // A number's level text is prefix, %N, suffix, with N the level plus one. A list at
            // level 1 with prefix "(" and suffix ")" gives "(%2)". A bullet level holds only its
            // bullet character.
            x.val(u"w:lvlText"_s, IsBulletStyle(style) ? QString(QChar(BulletOf(style)))
                                                        : (own ? cleanAffix(list.prefix) : QString()) + u'%' +
                                                              QString::number(level + 1) +
                                                              (own ? cleanAffix(list.suffix) : u"."_s));
            // The indent grows with the level as ListNumbering gives it, and the number hangs to
            // its left by the fixed hanging indent.
            x.start(u"w:pPr"_s);
            x.empty(u"w:ind"_s);
            x.attr(u"w:left"_s, lists.levelIndent(level));
            x.attr(u"w:hanging"_s, ListNumbering::HangingIndent);
            x.end();
            x.end(); // lvl
        }
        x.end(); // abstractNum
    }
    for (int i = 0; i < lists.lists().size(); ++i) {
        x.start(u"w:num"_s);
        x.attr(u"w:numId"_s, i + 1);
        x.val(u"w:abstractNumId"_s, i);
        x.end();
    }
    x.end();
    return x.finish();
}

} // namespace qm::engine
