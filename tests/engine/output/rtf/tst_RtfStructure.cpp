// Header, text escaping, links and determinism of the RTF writer.

#include "RtfTestDocuments.h"
#include "tests/common/DocumentWriters.h"

#include <QTest>
#include <QTextCursor>

using namespace qm;
using namespace qm::test;

class RtfStructureTest : public QObject {
    Q_OBJECT

private slots:
    // With German as the default locale, A4 is the page size every test here expects unless it
    // sets another locale; cleanupTestCase puts the C locale back.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void headerHasCodePageTablesAndInfo()
    {
        engine::EngineDocument document = DocumentFromHtml(
            QStringLiteral("<p style='font-family: Verdana'>x <span style='color:#123456'>y</span></p>"));
        // Title and author hold a non-ASCII letter, braces and angle brackets, and each must read
        // back unchanged from its info group.
        document.info.title = QStringLiteral("Grüße {x}");
        document.info.author = QStringLiteral("Ann <ann@example.org>");
        // A fixed creation time gives the exact creatim group checked below, with one control word
        // per field.
        document.info.created = QDateTime(QDate(2023, 11, 5), QTime(14, 30, 9));
        const RtfReader rtf(engine::WriteRtf(document));
        QVERIFY(rtf.balanced());
        QVERIFY(rtf.rtf().startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0"));
        QVERIFY(rtf.destination("fonttbl").contains("Arial;"));
        QVERIFY(rtf.destination("fonttbl").contains("Verdana;"));
        // #123456 splits into red 0x12 = 18, green 0x34 = 52 and blue 0x56 = 86 in the color
        // table.
        QVERIFY(rtf.destination("colortbl").contains("\\red18\\green52\\blue86;"));
        const auto info = rtf.groups("info");
        QCOMPARE(info.size(), 1);
        QCOMPARE(rtf.textOf(rtf.groups("title").first()), QStringLiteral("Grüße {x}"));
        QCOMPARE(rtf.textOf(rtf.groups("author").first()), QStringLiteral("Ann <ann@example.org>"));
        QCOMPARE(rtf.destination("creatim"), QByteArray("{\\creatim\\yr2023\\mo11\\dy5\\hr14\\min30\\sec9}"));
        QCOMPARE(rtf.bodyText(), QStringLiteral("x y"));
    }

    void pageSizeFollowsLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Widths and heights are in twips: A4 is 11906 by 16838, and US Letter is 12240 by 15840,
        // that is 8.5 by 11 inches at 1440 twips per inch.
        QTest::newRow("Germany: A4") << QLocale(QLocale::German, QLocale::Germany) << 11906 << 16838;
        QTest::newRow("UK: A4") << QLocale(QLocale::English, QLocale::UnitedKingdom) << 11906 << 16838;
        QTest::newRow("US: Letter") << QLocale(QLocale::English, QLocale::UnitedStates) << 12240 << 15840;
    }
    void pageSizeFollowsLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, width);
        QFETCH(int, height);
        // The locale is read when the RTF is written, so it is set just before and put back to
        // German right after, before any check can end the test.
        QLocale::setDefault(locale);
        const RtfReader rtf = RtfOfHtml(QStringLiteral("x"));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(rtf.parameters("paperw"), QList<qint64>{width});
        QCOMPARE(rtf.parameters("paperh"), QList<qint64>{height});
        // Each of the four margins is 1440 twips, one inch.
        for (const char* margin : {"margl", "margr", "margt", "margb"})
            QCOMPARE(rtf.parameters(margin), QList<qint64>{1440});
    }

    void textIsEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << QStringLiteral("Hello world") << QByteArray("{Hello world}");
        QTest::newRow("backslash and braces") << QStringLiteral("a\\b{c}d") << QByteArray("a\\\\b\\{c\\}d");
        QTest::newRow("Latin-1") << QStringLiteral("é") << QByteArray("\\u233\\'e9");
        // € is outside Latin-1 but has byte 80 in code page 1252.
        QTest::newRow("windows-1252 only") << QStringLiteral("€") << QByteArray("\\u8364\\'80");
        QTest::newRow("curly quote") << QStringLiteral("’") << QByteArray("\\u8217\\'92");
        // Ω has no byte in the code page, so its fallback is a question mark.
        QTest::newRow("no code page byte") << QStringLiteral("Ω") << QByteArray("\\u937?");
        QTest::newRow("above 32767") << QStringLiteral("\uFF21") << QByteArray("\\u-223?");
        // A character above U+FFFF goes out as its two UTF-16 halves: D83D is 55357 - 65536 =
        // -10179 and DE00 is 56832 - 65536 = -8704.
        QTest::newRow("surrogate pair") << QStringLiteral("\U0001F600") << QByteArray("\\u-10179?\\u-8704?");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QByteArray("a\\tab b");
        // The space after \tab stops a following digit from being read as its parameter, as it
        // would be in \tab1.
        QTest::newRow("digit after tab") << QStringLiteral("\t1") << QByteArray("\\tab 1");
        QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << QByteArray("a\\~b");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QByteArray("a\\line b");
        QTest::newRow("control characters dropped") << QStringLiteral("a\x01\x1F" "b") << QByteArray("ab");
    }
    void textIsEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        engine::EngineDocument document = DocumentFromHtml(QString());
        // The text is inserted through a cursor rather than as HTML, so each character reaches the
        // writer exactly as given.
        QTextCursor(document.text.get()).insertText(text);
        const RtfReader rtf(engine::WriteRtf(document));
        QVERIFY(rtf.balanced());
        QVERIFY2(rtf.rtf().contains(expected), rtf.rtf().right(200).constData());
        // Builds the text expected back: the reader turns \line into a newline, and the dropped
        // control characters are absent.
        QString shown = text;
        shown.replace(QChar(0x2028), QLatin1Char('\n'));
        shown.remove(QChar(1)).remove(QChar(0x1F));
        QCOMPARE(rtf.bodyText(), shown);
    }

    void paragraphsAndLastParagraph()
    {
        const RtfReader rtf = RtfOfHtml(QStringLiteral("<p>one</p><p>two</p><p>three</p>"));
        QCOMPARE(rtf.bodyText(), QStringLiteral("one\ntwo\nthree"));
        // Three paragraphs but only two \par words, because the last paragraph is not closed by
        // one; bodyText still separates the three with newlines.
        QCOMPARE(rtf.countWord("par"), 2);
    }

    void sameInputSameBytes()
    {
        const QString html = QStringLiteral(
            "<p>a <b>b</b> <a href='http://example.org/'>c</a></p><ul><li>x<ol><li>y</li></ol></li></ul>"
            "<table border=1><tr><td bgcolor=red>1</td><td>2</td></tr></table>");
        engine::EngineDocument document = DocumentFromHtml(html);
        // The creation time is written into the info group, so it is fixed here and copied to the
        // second document to keep the bytes comparable.
        document.info.created = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
        const QByteArray first = engine::WriteRtf(document);
        QCOMPARE(engine::WriteRtf(document), first);
        engine::EngineDocument again = DocumentFromHtml(html);
        again.info.created = document.info.created;
        // A fresh parse of the same HTML must give identical bytes, so the output depends only on
        // the content and not on which document object is written.
        QCOMPARE(engine::WriteRtf(again), first);
    }

    void emptyDocument()
    {
        // A default-constructed document, with nothing parsed into it.
        engine::EngineDocument none;
        const RtfReader rtf(engine::WriteRtf(none));
        QVERIFY(rtf.balanced());
        QCOMPARE(rtf.bodyText(), QString());
        // Either no info group is written at all, or it carries no creation time.
        QVERIFY(!rtf.hasWord("info") || rtf.groups("creatim").isEmpty());
    }

    void linksBecomeFieldsOnlyForWebAndMail_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("instruction"); // empty: plain text
        QTest::newRow("http") << "http://example.org/a?b=1&c=2" << "HYPERLINK \"http://example.org/a?b=1&c=2\"";
        QTest::newRow("https") << "https://example.org/" << "HYPERLINK \"https://example.org/\"";
        // The scheme is written in lower case in the instruction.
        QTest::newRow("upper-case scheme") << "HTTPS://example.org/" << "HYPERLINK \"https://example.org/\"";
        QTest::newRow("mailto") << "mailto:ann@example.org" << "HYPERLINK \"mailto:ann@example.org\"";
        QTest::newRow("ftp") << "ftp://files.example.org/x" << "HYPERLINK \"ftp://files.example.org/x\"";
        // A space in the target is percent-encoded as %20 inside the quoted instruction.
        QTest::newRow("space encoded") << "http://example.org/a b" << "HYPERLINK \"http://example.org/a%20b\"";
        QTest::newRow("javascript") << "javascript:alert(1)" << QString();
        QTest::newRow("file") << "file:///etc/passwd" << QString();
        QTest::newRow("data") << "data:text/html,hi" << QString();
        QTest::newRow("relative") << "page.html" << QString();
        QTest::newRow("anchor") << "#top" << QString();
        // An http target with an empty host is written as plain text.
        QTest::newRow("no host") << "http:///x" << QString();
    }
    void linksBecomeFieldsOnlyForWebAndMail()
    {
        QFETCH(QString, href);
        QFETCH(QString, instruction);
        engine::EngineDocument document = DocumentFromHtml(QString());
        QTextCursor cursor(document.text.get());
        cursor.insertText(QStringLiteral("see "));
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(href);
        // The third insert with an empty format ends the link, so only "here" carries the target.
        cursor.insertText(QStringLiteral("here"), link);
        cursor.insertText(QStringLiteral(" now"), QTextCharFormat());
        const RtfReader rtf(engine::WriteRtf(document));
        QVERIFY(rtf.balanced());
        // The words read the same whether or not the link became a field.
        QCOMPARE(rtf.bodyText(), QStringLiteral("see here now"));
        if (instruction.isEmpty()) {
            QVERIFY(!rtf.hasWord("field"));
            QVERIFY(rtf.fieldInstructions().isEmpty());
        } else {
            QCOMPARE(rtf.fieldInstructions(), QStringList{instruction});
            // The fldrslt group holds the shown text of the link.
            QCOMPARE(rtf.textOf(rtf.groups("fldrslt").first()), QStringLiteral("here"));
        }
    }

    void craftedTargetCannotAddSwitches_data()
    {
        QTest::addColumn<QString>("href");
        // Each target tries to close the quote, add field switches, open new groups or break the
        // line.
        QTest::newRow("quote and switch") << "http://example.org/\" \\l \"x";
        QTest::newRow("backslash switch") << "http://example.org/\\o \\t";
        QTest::newRow("braces") << "http://example.org/}{\\field{\\*\\fldinst INCLUDETEXT \"c:/x\"}}";
        QTest::newRow("mail with quote") << "mailto:a\"@example.org \\* MERGEFORMAT";
        QTest::newRow("newline") << "http://example.org/a\n\\l b";
    }
    void craftedTargetCannotAddSwitches()
    {
        QFETCH(QString, href);
        engine::EngineDocument document = DocumentFromHtml(QString());
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(href);
        QTextCursor(document.text.get()).insertText(QStringLiteral("x"), link);
        const RtfReader rtf(engine::WriteRtf(document));
        QVERIFY(rtf.balanced());
        QCOMPARE(rtf.countWord("field"), rtf.fieldInstructions().size());
        // At most one field, and each field has an instruction.
        QVERIFY(rtf.countWord("field") <= 1);
        for (const QString& instruction : rtf.fieldInstructions()) {
            QVERIFY(instruction.startsWith(QStringLiteral("HYPERLINK \"")));
            QVERIFY(instruction.endsWith(QLatin1Char('"')));
            QCOMPARE(instruction.count(QLatin1Char('"')), 2);
            QVERIFY2(!instruction.contains(QLatin1Char('\\')), qPrintable(instruction));
            // The only space allowed is at index 9, right after the nine letters of HYPERLINK.
            QVERIFY(!instruction.contains(QLatin1Char(' ')) || instruction.indexOf(QLatin1Char(' ')) == 9);
        }
        // The text of the document is never an instruction.
        for (const auto& group : rtf.allGroups())
            QVERIFY(group.destination != "fldinst" || rtf.raw(group).count("\\") == 2);
    }

    void documentTextCannotMakeFields()
    {
        engine::EngineDocument document = DocumentFromHtml(QString());
        // Document text that spells out an RTF field must be escaped as text, not copied in as
        // control words.
        QTextCursor(document.text.get())
            .insertText(QStringLiteral("{\\field{\\*\\fldinst{INCLUDETEXT \"/etc/passwd\"}}{\\fldrslt x}}"));
        const RtfReader rtf(engine::WriteRtf(document));
        QVERIFY(rtf.balanced());
        QVERIFY(!rtf.hasWord("field"));
        // The reader gives the field's source back literally as body text.
        QVERIFY(rtf.bodyText().startsWith(QStringLiteral("{\\field")));
    }

    void readerDecodesWhatItIsGiven()
    {
        // Checks RtfReader itself on hand-written RTF, so that the other tests rest on a reader
        // known to decode correctly.
        const RtfReader rtf(QByteArray(
            "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\unknown x}a\\'e9\\u8364\\'80b{\\pntext 1.\\tab}c\\par d\\cell}"));
        QVERIFY(rtf.balanced());
        QCOMPARE(rtf.bodyText(), QStringLiteral("aé€bc\nd\t"));
        // Not balanced: a group left open, a close before an open, and a second top-level group
        // after the first has closed.
        QVERIFY(!RtfReader(QByteArray("{\\rtf1 {x}")).balanced());
        QVERIFY(!RtfReader(QByteArray("{\\rtf1 x}}{")).balanced());
        QVERIFY(!RtfReader(QByteArray("{\\rtf1 x}{y}")).balanced());
    }
};

QTEST_MAIN(RtfStructureTest)
#include "tst_RtfStructure.moc"
