// What quillmere-convert and its workers say to each other comes back as it
// was sent: every field of a job, every failure of an outcome as a value.
#include "convert/batch/WorkerProtocol.h"

#include <QTest>

using namespace qm;

// Each test encodes with one function and decodes with its partner, so a field that the two handle
// differently shows up as a mismatch here.
class TestWorkerProtocol : public QObject {
    Q_OBJECT

private slots:
    void jobsComeBackWhole()
    {
        BatchEntry mailboxMessage;
        mailboxMessage.input = QStringLiteral("/mail/Inbox");
        // The path holds characters beyond ASCII, a Unicode control character and a newline. The
        // encoding has to carry all of them and still keep the job on one line.
        mailboxMessage.output = QStringLiteral("/out/Inbox-documents/00042-Grüße \u202e\n.pdf");
        mailboxMessage.position = 42;
        mailboxMessage.mboxBegin = 5'000'000'000; // beyond 32 bits
        mailboxMessage.mboxEnd = 5'000'001'234;
        mailboxMessage.format = QStringLiteral("pdf");
        mailboxMessage.page = QStringLiteral("a4");
        BatchEntry oddName;
        oddName.input = QStringLiteral("/mail/md/cur/caf\ufffd:2,");
        // The native bytes hold a byte that the text path above shows only as a replacement
        // character, so the job must carry these bytes beside the text path.
        oddName.nativeInput = QByteArray("/mail/md/cur/caf\xe9:2,\n\0x", 21);
        oddName.output = QStringLiteral("/out/caf.rtf");
        // The default BatchEntry is sent as well, so untouched default field values must also come
        // back as they were.
        for (const BatchEntry& sent : {mailboxMessage, oddName, BatchEntry()}) {
            const QByteArray line = EncodeJob(7, sent);
            // One job is exactly one line: a single newline, at its end, so a reader can split the
            // stream on newlines.
            QVERIFY(line.endsWith('\n') && line.count('\n') == 1);
            int id = -1;
            BatchEntry got;
            QVERIFY(DecodeJob(line, id, got));
            QCOMPARE(id, 7);
            QCOMPARE(got.input, sent.input);
            QCOMPARE(got.output, sent.output);
            QCOMPARE(got.position, sent.position);
            QCOMPARE(got.mboxBegin, sent.mboxBegin);
            QCOMPARE(got.mboxEnd, sent.mboxEnd);
            QCOMPARE(got.nativeInput, sent.nativeInput);
            QCOMPARE(got.format, sent.format);
            QCOMPARE(got.page, sent.page);
        }
    }

    void outcomesComeBackWhole()
    {
        EntryOutcome sent;
        sent.milliseconds = 1234;
        // The first report has an empty file path, and the second has a description with CR LF and
        // double quotes. Both an empty string and one that needs escaping are checked.
        sent.failures << FailureReport{QStringLiteral("in X "), 196, Failure{70, QStringLiteral("Permission denied: /out/a.rtf")},
                                       QString()}
                      << FailureReport{QStringLiteral("in Y "), 104, Failure{53, QStringLiteral("File not found\r\n\"quoted\"")},
                                       QStringLiteral("/tmp/a.mht")};
        int id = -1;
        EntryOutcome got;
        QVERIFY(DecodeOutcome(EncodeOutcome(3, sent), id, got));
        QCOMPARE(id, 3);
        QCOMPARE(got.milliseconds, sent.milliseconds);
        QCOMPARE(got.failures.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(got.failures[i].location, sent.failures[i].location);
            QCOMPARE(got.failures[i].step, sent.failures[i].step);
            QCOMPARE(got.failures[i].failure, sent.failures[i].failure);
            QCOMPARE(got.failures[i].filePath, sent.failures[i].filePath);
        }
        // An outcome with no failures must still decode, and it must keep its own id.
        QVERIFY(DecodeOutcome(EncodeOutcome(4, EntryOutcome()), id, got) && got.failures.isEmpty() && id == 4);
    }

    void otherLinesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Each row must be refused by both decoders: an empty line, text that is not JSON, JSON
        // that is not an object, and an object without an id.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("Qt warning: something\n");
        QTest::newRow("an array") << QByteArray("[1,2]\n");
        QTest::newRow("no id") << QByteArray("{\"failures\":[]}\n");
    }
    void otherLinesAreRefused()
    {
        QFETCH(QByteArray, line);
        int id = -1;
        BatchEntry entry;
        EntryOutcome outcome;
        QVERIFY(!DecodeJob(line, id, entry));
        QVERIFY(!DecodeOutcome(line, id, outcome));
    }
};

QTEST_GUILESS_MAIN(TestWorkerProtocol)
#include "tst_workerprotocol.moc"
