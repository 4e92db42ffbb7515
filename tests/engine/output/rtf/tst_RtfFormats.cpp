// Character formats, paragraph formats and lists of the RTF writer.

#include "RtfTestDocuments.h"
#include "tests/common/DocumentWriters.h"

#include <QTest>
#include <QTextCursor>

using namespace qm;
using namespace qm::test;

namespace {

// The control words of the group that holds a text run.
QList<QByteArray> wordsOfRun(const RtfReader& rtf, const QString& text)
{
    // Returns the control words of the first group, nested groups included, whose whole text
    // equals the given text; a group that is a field result is skipped even when its text matches,
    // and an empty list means no group matched.
    for (const auto& group : rtf.allGroups()) {
        if (rtf.textOf(group) == text && group.destination != "fldrslt")
            return rtf.wordsIn(group);
    }
    return {};
}

// Control words of the paragraph that shows a text: from its \pard to its end.
QList<QByteArray> wordsOfParagraph(const RtfReader& rtf, const QString& text)
{
    // Walks the flat token stream and keeps a window that restarts at each \pard; when the next
    // \pard arrives and the window's text holds the target, that window is the answer, so the
    // returned words begin with "pard" itself.
    const auto& tokens = rtf.tokens();
    QList<QByteArray> words;
    QString shown;
    for (const auto& token : tokens) {
        if (token.kind == RtfReader::Token::Word && token.name == "pard") {
            if (shown.contains(text))
                return words;
            words.clear();
            shown.clear();
        }
        // Parameters are glued to the name, so a left indent of 300 is listed as "li300"; the
        // checks below match these joined forms.
        if (token.kind == RtfReader::Token::Word)
            words.append(token.name + (token.hasParameter ? QByteArray::number(token.parameter) : QByteArray()));
        if (token.kind == RtfReader::Token::Text)
            shown += QString::fromLatin1(token.text);
    }
    // The last paragraph has no following \pard, so it is checked here after the loop ends.
    return shown.contains(text) ? words : QList<QByteArray>{};
}

} // namespace

// Each slot builds a document from HTML, writes it as RTF and inspects the output through
// RtfReader.
class RtfFormatsTest : public QObject {
    Q_OBJECT

private slots:
    // With German as the default locale, any number written with locale-aware formatting would get
    // a decimal comma and break the expected control words, so the writer's numbers must not
    // depend on it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void characterFormats_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QByteArrayList>("words");
        QTest::newRow("bold") << "<b>t</b>" << QByteArrayList{"b"};
        QTest::newRow("italic") << "<i>t</i>" << QByteArrayList{"i"};
        QTest::newRow("underline") << "<u>t</u>" << QByteArrayList{"ul"};
        QTest::newRow("strike") << "<s>t</s>" << QByteArrayList{"strike"};
        QTest::newRow("superscript") << "<sup>t</sup>" << QByteArrayList{"super"};
        QTest::newRow("subscript") << "<sub>t</sub>" << QByteArrayList{"sub"};
        // \fs counts half-points: 18 pt gives 36, and 16 px is 12 pt at 0.75 pt per pixel, which
        // gives 24.
        QTest::newRow("size in points") << "<span style='font-size:18pt'>t</span>" << QByteArrayList{"fs36"};
        QTest::newRow("size in pixels") << "<span style='font-size:16px'>t</span>" << QByteArrayList{"fs24"};
        QTest::newRow("heading") << "<h1>t</h1>" << QByteArrayList{"fs44", "b"};
        // An explicit size wins over the heading's own size: 26 px × 0.75 = 19.5 pt, which is 39
        // half-points.
        QTest::newRow("heading with a size of its own") << "<h1 style='font-size:26px'>t</h1>" << QByteArrayList{"fs39", "b"};
        QTest::newRow("small heading in points") << "<h3 style='font-size:10pt'>t</h3>" << QByteArrayList{"fs20", "b"};
        QTest::newRow("family") << "<span style='font-family:Georgia'>t</span>" << QByteArrayList{"f1"};
        QTest::newRow("colour") << "<span style='color:#ff0000'>t</span>" << QByteArrayList{"cf1"};
        QTest::newRow("background") << "<span style='background-color:#00ff00'>t</span>" << QByteArrayList{"chcbpat1"};
        // The expected words are compared in order, so this row also fixes the order the writer
        // uses: size first, then bold, italic, underline and colour.
        QTest::newRow("all at once")
            << "<b><i><u><span style='color:blue; font-size:8pt'>t</span></u></i></b>"
            << QByteArrayList{"fs16", "b", "i", "ul", "cf1"};
        // Unformatted text must carry no character words at all in its run group.
        QTest::newRow("plain") << "t" << QByteArrayList{};
    }
    void characterFormats()
    {
        QFETCH(QString, html);
        QFETCH(QByteArrayList, words);
        const RtfReader rtf = RtfOfHtml(html);
        QVERIFY(rtf.balanced());
        // Unused: the comparison below uses `named`, which is gathered from the token range of the
        // matching group.
        QList<QByteArray> found = wordsOfRun(rtf, QStringLiteral("t"));
        QList<QByteArray> named;
        const auto& tokens = rtf.tokens();
        for (const auto& group : rtf.allGroups()) {
            if (rtf.textOf(group) != QLatin1String("t"))
                continue;
            // The range runs from the group's opening token to its closing token, so words of
            // nested groups are included in `named`.
            for (qsizetype i = group.open; i <= group.close; ++i) {
                if (tokens[i].kind == RtfReader::Token::Word)
                    named.append(tokens[i].name + (tokens[i].hasParameter ? QByteArray::number(tokens[i].parameter) : QByteArray()));
            }
            break;
        }
        QCOMPARE(named, words);
        Q_UNUSED(found);
    }

    void colourAndFontTablesMatchTheRuns()
    {
        const RtfReader rtf = RtfOfHtml(QStringLiteral(
            "<span style='color:#0a0b0c; font-family:\"Courier New\"'>a</span>"
            "<span style='color:#0a0b0c; font-family:Georgia, serif'>b</span>"
            "<span style='font-family:monospace'>c</span>"));
        // Both coloured runs share one colour, so the table has one entry after the empty auto
        // entry; 0x0a, 0x0b and 0x0c give red 10, green 11 and blue 12.
        QCOMPARE(rtf.destination("colortbl"), QByteArray("{\\colortbl;\\red10\\green11\\blue12;}"));
        const QByteArray fonts = rtf.destination("fonttbl");
        // Generic names map to real faces: "monospace" in run c does not add a third entry but
        // reuses Courier New as f1.
        QVERIFY(fonts.contains("{\\f1\\fmodern\\fcharset0 Courier New;}"));
        // Georgia is followed by a serif fallback, which the writer records as an \falt of Times
        // New Roman.
        QVERIFY2(fonts.contains("{\\f2\\froman\\fcharset0 Georgia{\\*\\falt Times New Roman};}"), fonts.constData());
        // The first three values come from the font table entries f0, f1 and f2, and the last
        // three from the runs: a uses f1, b uses f2 and c reuses f1.
        QCOMPARE(rtf.parameters("f"), (QList<qint64>{0, 1, 2, 1, 2, 1}));
    }

    void fontStacks_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("alternative");
        // Browser system names are skipped and the first face the writer knows is used, with the
        // next known sans face as \falt.
        QTest::newRow("system stack: the first common face")
            << "<span style=\"font-family:-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, "
               "Arial, sans-serif\">t</span>"
            << "Segoe UI" << "Arial";
        QTest::newRow("system names only")
            << "<span style=\"font-family:-apple-system, BlinkMacSystemFont, 'Helvetica Neue', system-ui\">t</span>"
            << "Arial" << "";
        QTest::newRow("web font before common faces")
            << "<span style=\"font-family:Lato, 'Trebuchet MS', Helvetica, sans-serif\">t</span>"
            << "Trebuchet MS" << "Arial";
        QTest::newRow("monospace stack")
            << "<span style=\"font-family:ui-monospace, SFMono-Regular, Menlo, Consolas, monospace\">t</span>"
            << "Consolas" << "Courier New";
        QTest::newRow("usual spelling") << "<span style=\"font-family:'times new roman', serif\">t</span>"
                                        << "Times New Roman" << "";
        QTest::newRow("font face list") << "<font face='Helvetica, Arial'>t</font>" << "Arial" << "";
        // When no face in the stack is known, the first name is kept as written and the second
        // becomes the alternative.
        QTest::newRow("nothing known: as the author wrote it")
            << "<span style=\"font-family:Roboto, 'Open Sans'\">t</span>" << "Roboto" << "Open Sans";
        QTest::newRow("cursive") << "<span style='font-family:cursive'>t</span>" << "Comic Sans MS" << "";
    }
    void fontStacks()
    {
        QFETCH(QString, html);
        QFETCH(QString, font);
        QFETCH(QString, alternative);
        const RtfReader rtf = RtfOfHtml(html);
        const RtfReader::TextStyle style = rtf.styleOf(QStringLiteral("t"));
        QVERIFY(style.found);
        QCOMPARE(rtf.fonts().value(style.font).name, font);
        QCOMPARE(rtf.fonts().value(style.font).alternative, alternative);
    }

    void paragraphFormats_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QByteArrayList>("words"); // each must occur in the paragraph
        QTest::newRow("centred") << "<p align=center>t</p>" << QByteArrayList{"qc"};
        QTest::newRow("right") << "<p align=right>t</p>" << QByteArrayList{"qr"};
        QTest::newRow("justified") << "<p align=justify>t</p>" << QByteArrayList{"qj"};
        QTest::newRow("margins") << "<p style='margin-left:20px; margin-right:10px; text-indent:8px'>t</p>"
                                 << QByteArrayList{"li300", "ri150", "fi120"};
        // Spacing is in twips at 15 per pixel: 10 px gives \sb150 and 4 px gives \sa60. The first
        // paragraph has zero margins, so nothing collapses into it.
        QTest::newRow("spacing") << "<p style='margin-top:0; margin-bottom:0'>x</p><p style='margin-top:10px; margin-bottom:4px'>t</p>"
                                 << QByteArrayList{"sb150", "sa60"};
        // Adjoining margins collapse: the previous paragraph already leaves 12 px, so only (20 −
        // 12) × 15 = 120 twips are added before.
        QTest::newRow("spacing collapses") << "<p style='margin-bottom:12px'>x</p><p style='margin-top:20px'>t</p>"
                                           << QByteArrayList{"sb120"};
        // A proportional line height is a multiple of 240 twips with \slmult1, so 150% gives 360;
        // a pixel height is exact with \slmult0, so 20 px gives 300.
        QTest::newRow("line height") << "<p style='line-height:150%'>t</p>" << QByteArrayList{"sl360", "slmult1"};
        QTest::newRow("line height in pixels") << "<p style='line-height:20px'>t</p>" << QByteArrayList{"sl300", "slmult0"};
        QTest::newRow("background") << "<p style='background-color:#ffff00'>t</p>" << QByteArrayList{"cbpat1"};
        // A blockquote indents both sides by 40 px, which is 600 twips.
        QTest::newRow("blockquote") << "<blockquote>t</blockquote>" << QByteArrayList{"li600", "ri600"};
    }
    void paragraphFormats()
    {
        QFETCH(QString, html);
        QFETCH(QByteArrayList, words);
        const RtfReader rtf = RtfOfHtml(html);
        // Each expected word only has to occur somewhere in the paragraph, so extra or reordered
        // words do not fail this test.
        const QList<QByteArray> paragraph = wordsOfParagraph(rtf, QStringLiteral("t"));
        for (const QByteArray& word : words)
            QVERIFY2(paragraph.contains(word), (word + " missing in " + paragraph.join(' ')).constData());
    }

    void horizontalRuleSpansThePage()
    {
        const RtfReader rtf = RtfOfHtml(QStringLiteral("<p>a</p><hr><p>b</p>"));
        // The rule takes its own empty paragraph between the two text paragraphs, which gives the
        // blank line in the body text.
        QCOMPARE(rtf.bodyText(), QStringLiteral("a\n\nb"));
        QCOMPARE(rtf.countWord("brdrb"), 1);
        const QByteArray& bytes = rtf.rtf();
        const qsizetype rule = bytes.indexOf("\\brdrb");
        const qsizetype start = bytes.lastIndexOf("\\pard", rule);
        // The rule's paragraph runs from the nearest \pard before \brdrb to the next \par; without
        // \li or \ri its border reaches across the whole text width.
        const QByteArray paragraph = bytes.mid(start, bytes.indexOf("\\par\n", rule) - start);
        QVERIFY2(!paragraph.contains("\\li") && !paragraph.contains("\\ri"), paragraph.constData());
    }

    void nestedListsWithNumberingStyles()
    {
        const RtfReader rtf = RtfOfHtml(QStringLiteral(
            "<ol><li>one<ul><li>dot</li><li>dot2<ol type='i'><li>deep</li></ol></li></ul></li><li>two</li></ol>"
            "<ol type='A'><li>alpha</li></ol>"));
        QVERIFY(rtf.balanced());
        QCOMPARE(rtf.bodyText(), QStringLiteral("one\ndot\ndot2\ndeep\ntwo\nalpha"));
        // One list each, with the style on the level the list sits at.
        const auto lists = rtf.groups("list");
        QCOMPARE(lists.size(), 4);
        QCOMPARE(rtf.groups("listoverride").size(), 4);
        // Finds the level-th \listlevel group lying inside the given list's token range and
        // returns its \levelnfc value, with 23 meaning a bullet; -1 means that level does not
        // exist.
        const auto nfcOf = [&](int list, int level) {
            const auto levels = rtf.groups("listlevel");
            int seen = 0;
            for (const auto& group : levels) {
                if (group.open < lists[list].open || group.close > lists[list].close)
                    continue;
                if (seen++ == level)
                    return rtf.wordsIn(group).contains("levelnfc23") ? 23 : int(RtfReader(rtf.raw(group)).parameters("levelnfc").first());
            }
            return -1;
        };
        QCOMPARE(nfcOf(0, 0), 0);  // decimal
        // The bullet list is nested once, so its style sits on level 1 of its own list, not on
        // level 0.
        QCOMPARE(nfcOf(1, 1), 23); // bullet
        QCOMPARE(nfcOf(2, 2), 2);  // lower roman
        QCOMPARE(nfcOf(3, 0), 3);  // upper letter
        // The first four values are the \listoverride entries ls1 to ls4; the paragraphs follow:
        // one 1, dot 2, dot2 2, deep 3, two 1 and alpha 4.
        QCOMPARE(rtf.parameters("ls"), (QList<qint64>{1, 2, 3, 4, 1, 2, 2, 3, 1, 4}));
        QCOMPARE(rtf.parameters("ilvl"), (QList<qint64>{0, 1, 1, 2, 0, 0}));
        QStringList fallback;
        // Each list paragraph also carries its marker as plain \pntext, so readers without list
        // support still show a number or bullet.
        for (const auto& group : rtf.groups("pntext"))
            fallback.append(rtf.textOf(group));
        QCOMPARE(fallback, (QStringList{"1.\t", "\u2022\t", "\u2022\t", "i.\t", "2.\t", "A.\t"}));
    }

    void listIndentsGrowWithLevel()
    {
        const RtfReader rtf = RtfOfHtml(QStringLiteral("<ul><li>a<ul><li>b</li></ul></li></ul>"));
        // Indents grow by 600 twips per level (40 px each), and the hanging first line of -360
        // twips leaves room for the marker.
        QVERIFY(wordsOfParagraph(rtf, QStringLiteral("a")).contains("li600"));
        QVERIFY(wordsOfParagraph(rtf, QStringLiteral("b")).contains("li1200"));
        QVERIFY(wordsOfParagraph(rtf, QStringLiteral("b")).contains("fi-360"));
    }

    void emptyParagraphKeepsItsFontSize()
    {
        // Starts from an empty document and gives the still-empty first block a 20 pt block
        // character format, then adds a second block holding "x" with default formats.
        engine::EngineDocument document = DocumentFromHtml(QString());
        QTextCursor cursor(document.text.get());
        QTextCharFormat big;
        big.setFontPointSize(20);
        cursor.setBlockCharFormat(big);
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.insertText(QStringLiteral("x"));
        const RtfReader rtf(engine::WriteRtf(document));
        const QByteArray& bytes = rtf.rtf();
        // The first paragraph has no text run to carry a size, so the size must still appear
        // before its \par, as 20 pt × 2 = 40 half-points.
        const QByteArray first = bytes.mid(bytes.indexOf("\\pard"), bytes.indexOf("\\par\n") - bytes.indexOf("\\pard"));
        QVERIFY2(first.endsWith("\\fs40"), first.constData());
    }
};

QTEST_MAIN(RtfFormatsTest)
#include "tst_RtfFormats.moc"
