// Reading a message file: bytes unchanged, the two special results, UTF-16.
#include "convert/common/ReadFileToString.h"
#include "tests/common/RecordingMessageBoxes.h"
#include "tests/common/TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace qm;

class ReadFileToStringTest : public QObject {
    Q_OBJECT
private slots:
    void results_data();
    void results();
    void everyByteComesThrough();
    void unreadableFileReportsEachStepWithItsPath();
};

// Each row pairs the bytes written to the file with what ReadFileToString must return. Zero bytes
// is one of the two special results: it yields the literal text "empty file" rather than an empty
// array. The other special result, an empty array, comes from a missing or unreadable file and is
// tested below.
void ReadFileToStringTest::results_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("zero bytes") << QByteArray("") << QByteArray("empty file");
    QTest::newRow("LF only") << QByteArray("From: a\nTo: b\n") << QByteArray("From: a\nTo: b\n");
    // The explicit length of 4 keeps the NUL bytes; without it QByteArray would stop at the first
    // NUL, and the row would test only "a".
    QTest::newRow("NUL bytes") << QByteArray("a\0\0b", 4) << QByteArray("a\0\0b", 4);
    QTest::newRow("UTF-16LE with mark")
        << QByteArray("\xFF\xFEH\0\xE9\0", 6) << QByteArray("H\xC3\xA9");
    QTest::newRow("UTF-16BE with mark")
        << QByteArray("\xFE\xFF\0H\0\xE9", 6) << QByteArray("H\xC3\xA9");
    // The two 16-bit units after the mark form a surrogate pair. They must come out as one
    // four-byte UTF-8 sequence, not as two separate three-byte ones.
    QTest::newRow("UTF-16LE surrogate pair")
        << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6) << QByteArray("\xF0\x9F\x98\x80");
    // A mark is a leading FF FE or FE FF. A leading FF followed by another byte does not count, so
    // the content passes through as raw bytes.
    QTest::newRow("starts with FF but no mark stays bytes")
        << QByteArray("\xFF\xD8\xFF\xE0rest") << QByteArray("\xFF\xD8\xFF\xE0rest");
    // A one-byte file cannot hold a two-byte mark, so it stays as bytes.
    QTest::newRow("lone FE byte") << QByteArray("\xFE") << QByteArray("\xFE");
}

// Each row is written to a fresh temporary folder. None of the rows may show a message box.
void ReadFileToStringTest::results()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("m.mht");
    test::writeFile(path, content);
    test::RecordingMessageBoxes boxes;
    QCOMPARE(ReadFileToString(path, boxes), expected);
    QVERIFY(boxes.shown.isEmpty());
}

void ReadFileToStringTest::everyByteComesThrough()
{
    // Builds 768 bytes, every value from 0 to 255 three times over, so that any byte that gets
    // translated or dropped changes the result.
    QByteArray all;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 256; ++i)
            all += char(i);
    QTemporaryDir dir;
    test::writeFile(dir.filePath("b.mht"), all);
    test::RecordingMessageBoxes boxes;
    QCOMPARE(ReadFileToString(dir.filePath("b.mht"), boxes), all);
    // A missing file gives the empty array without showing any box, unlike the unreadable file in
    // the next test.
    QCOMPARE(ReadFileToString(dir.filePath("missing.mht"), boxes), QByteArray());
    QVERIFY(boxes.shown.isEmpty());
}

void ReadFileToStringTest::unreadableFileReportsEachStepWithItsPath()
{
    // Root can read the file whatever its permission bits say, so the open would succeed and the
    // expected failures would not occur.
    if (::geteuid() == 0)
        QSKIP("permissions do not stop root");
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.mht");
    test::writeFile(path, "From: x\r\n");
    QFile::setPermissions(path, {});
    test::RecordingMessageBoxes boxes;
    QCOMPARE(ReadFileToString(path, boxes), QByteArray());
    // Both opens fail, then the read; the mark test fails too and goes on into
    // the UTF-16 branch, whose read fails as well: an empty result.
    QStringList steps;
    // Every report must carry the routine name and end with the file's path. The step number is
    // the text between "at line " and the next carriage return.
    for (const auto& box : boxes.shown) {
        QVERIFY(box.text.contains("in Ferrowin2021/08/31.Main.ReadFileToString at line "));
        QVERIFY(box.text.endsWith("\r\nf: " + path));
        steps << box.text.section("at line ", 1).section('\r', 0, 0);
    }
    QCOMPARE(steps, (QStringList{"104", "106", "108", "110", "112"}));
}

QTEST_GUILESS_MAIN(ReadFileToStringTest)
#include "tst_readfiletostring.moc"
