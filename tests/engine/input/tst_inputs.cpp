// One detection for the window and quillmere-convert: a table of inputs and
// what each is, and how many messages it gives.
#include "engine/input/Inputs.h"
#include "engine/input/MboxInput.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;
using namespace qm::engine;

namespace {

// Checks DetectInput, which names the kind of a file or folder or gives a refusal, and the message
// sources that kind opens. detection runs a table of files through it and counts what next()
// yields. folders covers a maildir and a plain folder. The last two slots read an mbox without
// summaries and through an index file that OpenMboxIndexed makes and reuses. kMessage is one bare
// message and kEnvelope an mbox separator line; most inputs join the two.
const QByteArray kMessage = "From: Ann <ann@example.org>\nSubject: one\n\nBody of one.\n";
const QByteArray kEnvelope = "From ann@example.org Mon Jan  1 10:00:00 2024\n";

} // namespace

class TestInputs : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a file name and its bytes. The refusal is tested with contains(), so an empty
    // one passes for any refusal text. A messages value of -1 ends the check after the kind.
    void detection_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("forceMbox");
        QTest::addColumn<QString>("kind");     // empty: refused
        QTest::addColumn<int>("messages");     // how many it gives
        QTest::addColumn<QString>("refusal");  // part of the reason
        QTest::newRow("message") << "m.eml" << kMessage << false << "message" << 1 << "";
        // An envelope line before one message does not make it an mbox.
        QTest::newRow("message with its envelope line") << "m.eml" << kEnvelope + kMessage << false << "message" << 1 << "";
        // A body line starting with "From " after a blank line does not split the message.
        QTest::newRow("message whose body quotes a From line")
            << "m.eml" << kMessage + "\nFrom here on, all is well.\n" << false << "message" << 1 << "";
        // A file without an mbox extension holding one message after an envelope counts as a
        // message. The .mbox row below gets the mbox kind for the same bytes.
        QTest::newRow("mbox of one message") << "Inbox" << kEnvelope + kMessage << false << "message" << 1 << "";
        QTest::newRow("mbox of two messages") << "Inbox" << kEnvelope + kMessage + "\n" + kEnvelope + kMessage << false
                                              << "mbox" << 2 << "";
        QTest::newRow(".mbox file of one message") << "Sent.mbox" << kEnvelope + kMessage << false << "mbox" << 1 << "";
        // forceMbox makes even a message file an mbox of one message.
        QTest::newRow("--mbox") << "m.eml" << kMessage << true << "mbox" << 1 << "";
        // An empty file is accepted as one message rather than refused.
        QTest::newRow("empty file") << "e.eml" << QByteArray() << false << "message" << 1 << "";
        // Control bytes and a 0xff byte alone do not make text binary.
        QTest::newRow("text that only looks odd") << "t.txt" << QByteArray("\x01\x02 odd \xff text\n") << false
                                                  << "message" << 1 << "";
        QTest::newRow("UTF-16 text") << "u.eml" << QByteArray("\xff\xfeS\0u\0b\0", 8) << false << "message" << 1 << "";
        // A zero byte with no header before it is refused as binary data.
        QTest::newRow("binary data") << "b.eml" << QByteArray("abc\0def", 7) << false << "" << 0 << "binary data";
        // A message is judged by its header: raw bytes in its body do not make it binary.
        QTest::newRow("message with zero bytes in its body")
            << "m.eml" << kMessage + QByteArray("raw \0\x01\x02 bytes\n", 14) << false << "message" << 1 << "";
        // The length of 44 covers the two trailing zero bytes, which QByteArray keeps only because
        // the length is passed.
        QTest::newRow("message with CRLF lines and zero bytes in its body")
            << "m.eml" << QByteArray("From: a@example.org\r\nTo: b@example.org\r\n\r\n\0\0", 44) << false << "message" << 1
            << "";
        QTest::newRow("message with its envelope line and zero bytes in its body")
            << "m.eml" << kEnvelope + kMessage + QByteArray("\0", 1) << false << "message" << 1 << "";
        // This row and the next three are refused although they contain mail-like lines. The zero
        // byte comes before the header, inside it, before the header ends, or after a line that is
        // no header field.
        QTest::newRow("binary data, then a mail-like line")
            << "b.eml" << QByteArray("\x7f\x01\0\0From: a@example.org\nSubject: x\n\nbody\n", 41) << false << "" << 0
            << "binary data";
        QTest::newRow("zero byte inside the header")
            << "b.eml" << QByteArray("From: a@example.org\nSubject: \0x\n\nbody\n", 38) << false << "" << 0
            << "binary data";
        QTest::newRow("header lines that never end before a zero byte")
            << "b.eml" << QByteArray("From: a@example.org\nSubject: x\n\0", 32) << false << "" << 0 << "binary data";
        QTest::newRow("a line that is no header field")
            << "b.eml" << QByteArray("From: a@example.org\nnot a field\n\n\0", 34) << false << "" << 0 << "binary data";
        // Any compound file is taken for an Outlook message; one that holds none
        // fails when it is read, with what it holds.
        QTest::newRow("compound file") << "m.doc" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest", 12) << false
                                       << "outlook" << -1 << "";
        // ZIP, PDF and RTF files are refused with a reason that names their format.
        QTest::newRow("ZIP") << "d.docx" << QByteArray("PK\x03\x04rest") << false << "" << 0 << "ZIP";
        QTest::newRow("PDF") << "r.pdf" << QByteArray("%PDF-1.4\n") << false << "" << 0 << "PDF document";
        QTest::newRow("RTF") << "r.rtf" << QByteArray("{\\rtf1\\ansi hello}") << false << "" << 0 << "RTF document";
    }
    // Writes the row's bytes under its name in a fresh temporary folder and detects the file. For
    // an accepted kind it also counts the messages the opened source yields.
    void detection()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, forceMbox);
        QFETCH(QString, kind);
        QFETCH(int, messages);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        test::writeFile(path, bytes);
        const Detection detected = DetectInput(path, forceMbox);
        // A refused input has no kind and compares as an empty id.
        QCOMPARE(detected.kind ? detected.kind->id : QString(), kind);
        QVERIFY2(detected.refusal.contains(refusal), qPrintable(detected.refusal));
        if (!detected.kind || messages < 0)
            return;
        // isMailbox() must hold just for the mbox and maildir kinds.
        QCOMPARE(detected.isMailbox(), kind == u"mbox" || kind == u"maildir");
        int count = 0;
        InputMessage message;
        // Passing true asks for summaries (compare messagesWithoutSummaries). The source lives for
        // the whole loop, and next() refills the one message each time.
        for (const auto source = detected.kind->open(path, true); source->next(message);)
            ++count;
        QCOMPARE(count, messages);
    }

    // A folder with cur and new subfolders is a maildir, read from both. A folder without them is
    // refused with a reason that mentions a folder.
    void folders()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("md/cur"));
        QDir().mkpath(dir.filePath("md/new"));
        test::writeFile(dir.filePath("md/cur/1:2,S"), kMessage);
        test::writeFile(dir.filePath("md/new/2"), kMessage);
        QDir().mkpath(dir.filePath("plain"));
        const Detection maildir = DetectInput(dir.filePath("md"));
        QVERIFY(maildir.isMailbox());
        QCOMPARE(maildir.kind->id, QStringLiteral("maildir"));
        InputMessage message;
        QStringList subjects;
        for (const auto source = maildir.kind->open(dir.filePath("md"), true); source->next(message);)
            subjects << QStringLiteral("%1 %2").arg(message.position).arg(message.subject);
        // Positions number the messages from 1, and both subjects come from kMessage.
        QCOMPARE(subjects, (QStringList{"1 one", "2 one"}));
        const Detection plain = DetectInput(dir.filePath("plain"));
        QVERIFY(!plain.kind);
        QVERIFY(plain.refusal.contains(u"folder"));
    }

    // Counting needs no subjects: without summaries, an mbox gives where its
    // messages are and nothing else.
    void messagesWithoutSummaries()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Inbox");
        test::writeFile(path, kEnvelope + kMessage + "\n" + kEnvelope + kMessage);
        const Detection mbox = DetectInput(path);
        QVERIFY(mbox.isMailbox());
        InputMessage message;
        QList<qint64> begins;
        // With false, next() leaves the subject empty but still records where each message begins.
        for (const auto source = mbox.kind->open(path, false); source->next(message);) {
            QVERIFY(message.subject.isEmpty());
            begins << message.begin;
        }
        QCOMPARE(begins.size(), 2);
        // After the loop, message holds the second entry. Its bytes start at the header, without
        // the envelope line.
        QVERIFY(ReadInputMessage(path, message).startsWith("From: Ann"));
    }

    // A shard of a large mbox reads an index of where the messages are (made by
    // one scan, kept while the mbox stays as it was) and parses only its own
    // messages' headers.
    void indexedMbox()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Inbox");
        QByteArray mbox;
        // Six entries whose subjects name their positions, so an entry's bytes show which one they
        // are.
        for (int i = 1; i <= 6; ++i)
            mbox += kEnvelope + "Subject: number " + QByteArray::number(i) + "\n\nbody\n\n";
        test::writeFile(path, mbox);
        const QString index = dir.filePath("index");
        const auto read = [&] {
            QStringList seen;
            InputMessage m;
            // The filter keeps even positions. Odd ones are still yielded, with position and place
            // but no subject.
            for (const auto source = OpenMboxIndexed(path, index, [](int p) { return p % 2 == 0; }); source->next(m);) {
                // Checks the recorded begin of every entry, parsed or not, against the file, so a
                // wrong offset shows as "(bytes lost)".
                const bool bytesThere =
                    ReadInputMessage(path, m).startsWith("Subject: number " + QByteArray::number(m.position));
                seen << QStringLiteral("%1:%2%3").arg(m.position).arg(m.subject, bytesThere ? "" : " (bytes lost)");
            }
            return seen;
        };
        const QStringList expected{"1:", "2:number 2", "3:", "4:number 4", "5:", "6:number 6"};
        QCOMPARE(read(), expected);
        // The first read has written the index.
        QVERIFY(QFileInfo(index).size() > 0);
        QCOMPARE(read(), expected); // from the index
        // A damaged index is made again, never trusted.
        QFile::resize(index, QFileInfo(index).size() - 5);
        QCOMPARE(read(), expected);
        // So is one of a mailbox that changed since.
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(kEnvelope + "Subject: number 7\n\nbody\n");
        file.close();
        // The appended seventh entry has an odd position, so it appears without a subject.
        QCOMPARE(read(), expected + QStringList{"7:"});
    }
};

QTEST_GUILESS_MAIN(TestInputs)
#include "tst_inputs.moc"
