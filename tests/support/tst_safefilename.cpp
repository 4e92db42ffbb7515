// File names made from message text: nothing that spoofs, climbs out of its
// folder, or cannot be copied to the common file systems.
#include "support/AttachmentFileName.h"
#include "support/SafeFileName.h"

#include <QTest>

using namespace qm;

// Each row gives the raw text, a UTF-8 byte limit and the exact name expected.
class TestSafeFileName : public QObject {
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Quarterly report" << 80 << "Quarterly report";
        QTest::newRow("traversal") << "../../etc" << 80 << "etc";
        QTest::newRow("separators in the middle") << "a/b\\c" << 80 << "a b c";
        // Colon, angle brackets, quotes, pipe, question mark and asterisk are dropped. The spaces
        // left around them then collapse to one, so `R: <a>` becomes `R a`.
        QTest::newRow("refused characters") << "R: <a> \"b\" | c? *d*" << 80 << "R a b c d";
        QTest::newRow("leading and trailing spaces and dots") << "  ..hidden name. . " << 80 << "hidden name";
        QTest::newRow("only dots") << "..." << 80 << "";
        // The literal is split after `\x7f` so that `c` is not read as another hex digit. The tab,
        // CR, LF and spaces collapse to one space, while the control characters are dropped
        // without a space, joining b and c.
        QTest::newRow("white space runs and controls") << "a\t\r\n  b\x01\x7f" "c" << 80 << "a bc";
        QTest::newRow("decoded NUL") << QString("nul") + QChar(0) + "here" << 80 << "nulhere";
        // U+202E is removed, so the name reads in its stored order and the real `.exe` ending
        // stays visible.
        QTest::newRow("right-to-left override") << QString("evil") + QChar(0x202E) + "fdp.exe" << 80 << "evilfdp.exe";
        QTest::newRow("other format characters")
            << QString("zero") + QChar(0x200B) + "width" + QChar(0xFEFF) + QChar(0x2066) << 80 << "zerowidth";
        // Reserved device names get a leading underscore regardless of case, even with an
        // extension. `CONTRACT` only begins with CON and is left alone.
        QTest::newRow("reserved device name") << "CON" << 80 << "_CON";
        QTest::newRow("reserved with extension") << "nul.txt" << 80 << "_nul.txt";
        QTest::newRow("reserved port") << "com7" << 80 << "_com7";
        QTest::newRow("not reserved") << "CONTRACT" << 80 << "CONTRACT";
        QTest::newRow("cut at 80 bytes") << QString(100, u'x') << 80 << QString(80, u'x');
        // 39 three-byte characters are 117 bytes: 26 fit into 80.
        QTest::newRow("never inside a character") << QString(39, QChar(0x20AC)) << 80 << QString(26, QChar(0x20AC));
        // 'a' takes 1 byte and each emoji 4 bytes, stored as a surrogate pair. A limit of 6 fits 5
        // bytes, so the cut falls before the second pair, never between its halves.
        QTest::newRow("never inside a surrogate pair")
            << QString::fromUtf8("a\xF0\x9F\x98\x80\xF0\x9F\x98\x80") << 6 << QString::fromUtf8("a\xF0\x9F\x98\x80");
        // Cutting at 5 bytes gives `aaaa `, and the space is trimmed afterwards, so trimming must
        // run after the cut.
        QTest::newRow("cut leaves a trailing space") << "aaaa bbbb" << 5 << "aaaa";
        QTest::newRow("empty") << "" << 80 << "";
    }

    void names()
    {
        QFETCH(QString, text);
        QFETCH(int, maxBytes);
        QFETCH(QString, expected);
        const QString name = SafeFileName(text, maxBytes);
        QCOMPARE(name, expected);
        // The byte limit is checked for every row, apart from the exact expected text.
        QVERIFY(name.toUtf8().size() <= maxBytes);
    }

    // Attachments of one message: the same rules, the extension kept when a long
    // name is cut, and a later name that another already has gets a number.
    void attachmentNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("distinct") << QStringList{"a.pdf", "b.png"} << QStringList{"a.pdf", "b.png"};
        QTest::newRow("the same twice") << QStringList{"a.pdf", "a.pdf", "a.pdf"}
                                        << QStringList{"a.pdf", "a (2).pdf", "a (3).pdf"};
        // Duplicates are matched regardless of case. The first name keeps its form, and the later
        // one gets the number.
        QTest::newRow("letter case") << QStringList{"A.PDF", "a.pdf"} << QStringList{"A.PDF", "a (2).pdf"};
        // Uniqueness is judged on the cleaned names, so two different inputs can collide.
        QTest::newRow("made the same by the rules") << QStringList{"a/b.txt", "a b.txt"}
                                                    << QStringList{"a b.txt", "a b (2).txt"};
        // A name cleaned down to nothing becomes `unnamed`, and the next one is numbered like any
        // other duplicate.
        QTest::newRow("nothing left") << QStringList{"..", "/"} << QStringList{"unnamed", "unnamed (2)"};
        QTest::newRow("traversal and controls") << QStringList{QString("../../etc/pass\x01wd") + QChar(0x202E) + ".txt"}
                                                << QStringList{"etc passwd.txt"};
        // The extension survives the cut, giving 76 + 4 = 80 bytes. The ` (2)` suffix costs 4
        // bytes, so that stem shrinks to 72 and the name stays at 80.
        QTest::newRow("300 bytes") << QStringList{QString(300, u'x') + ".pdf", QString(300, u'x') + ".pdf"}
                                   << QStringList{QString(76, u'x') + ".pdf", QString(72, u'x') + " (2).pdf"};
    }
    void attachmentNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        // One UniqueFileNames per message: take() remembers each name it returns, so the order of
        // the inputs decides which one gets a number.
        UniqueFileNames taken;
        QStringList got;
        for (const QString& name : names) {
            got << taken.take(SafeAttachmentFileName(name));
            QVERIFY(got.last().toUtf8().size() <= AttachmentFileNameBytes);
        }
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TestSafeFileName)
#include "tst_safefilename.moc"
