// The sample messages: the cipher of their record, the record taken at the first
// start, and "Load Sample/Example Files" on the real window.

#include "FormFixture.h"

#include "app/SampleFiles.h"
#include "app/TextCipher.h"

using namespace qm;
using namespace qm::test;

namespace {
const QString kQuestion = QString::fromUtf16(kOpenSampleFolderQuestion);
}

class SamplesTest : public QObject {
    Q_OBJECT

    // A program folder with the given samples, recorded by a first start.
    static void addSamples(FormFixture& f, const QStringList& names)
    {
        for (const QString& name : names)
            writeFile(SampleFolder(f.programFolder) + "/" + name, "Subject: sample\r\n\r\nsample\r\n");
    }

private slots:
    void cipher_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("enciphered"); // "" when only the round trip is checked
        QTest::newRow("empty text") << "" << QByteArray(kSampleKey) << "";
        QTest::newRow("a plus t") << "a" << QByteArray("t") << QString(QChar(97 + 116));
        QTest::newRow("sum above 255 wraps") << QString(QChar(0xE9)) << QByteArray("t")
                                             << QString(QChar(0xC3 + 116 - 255)) + QChar(0xA9 + 116 - 255);
        QTest::newRow("key repeats") << "aaa" << QByteArray("ab") << QString::fromLatin1("\xC2\xC3\xC2");
        QTest::newRow("non-ASCII path") << "/home/zoë/Ünïcode/Samples/пример.eml" << QByteArray(kSampleKey) << "";
        QString all;
        for (int c = 1; c < 128; ++c)
            all += QChar(c);
        QTest::newRow("every ASCII code") << all << QByteArray(kSampleKey) << "";
    }

    void cipher()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, key);
        QFETCH(QString, enciphered);
        const QString e = EncipherText(text, key);
        if (!enciphered.isEmpty() || text.isEmpty())
            QCOMPARE(e, enciphered);
        QCOMPARE(e.size(), text.toUtf8().size());
        for (const QChar c : e)
            QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);
        QCOMPARE(DecipherText(e, key), text);
    }

    // The first start records two samples: as many characters as the plain
    // record, each between 129 and 248 for a printable ASCII program folder.
    void firstStartRecordsTheSamples()
    {
        FormFixture f;
        addSamples(f, {"a.eml", "b.eml"});
        f.open();
        const QString stored = f.setting(QString::fromUtf16(kSnapshotKey));
        QCOMPARE(stored.size(), 2 * (f.programFolder.size() + 14) + 1);
        for (const QChar c : stored)
            QVERIFY2(c.unicode() >= 129 && c.unicode() <= 248, qPrintable(QString::number(c.unicode())));
        QCOMPARE(DecipherText(stored, kSampleKey),
                 SampleFolder(f.programFolder) + "/a.eml|" + SampleFolder(f.programFolder) + "/b.eml");
        QCOMPARE(f.boxes.texts(), QStringList());
    }

    // Two presses add the samples once; a sample deleted since is skipped, one
    // added since is no sample; the question comes every time.
    void loadingUsesTheRecord()
    {
        FormFixture f;
        addSamples(f, {"a.eml", "b.eml", "c.eml"});
        f.open();
        QFile::remove(SampleFolder(f.programFolder) + "/b.eml");
        addSamples(f, {"later.eml"});
        f.boxes.answers = {BoxAnswer::No, BoxAnswer::No};
        f.click("PushButton7");
        f.click("PushButton7");
        const QString folder = SampleFolder(f.programFolder);
        QCOMPARE(f.list()->texts(), (QStringList{folder + "/a.eml", folder + "/c.eml"}));
        QCOMPARE(f.boxes.texts(), (QStringList{kQuestion, kQuestion}));
        QCOMPARE(f.opened, QList<QUrl>());
    }

    // An empty sample folder records nothing, and a later start records again.
    void emptyFolderIsRecordedAgain()
    {
        FormFixture f;
        QDir().mkpath(SampleFolder(f.programFolder));
        f.open();
        QCOMPARE(f.setting(QString::fromUtf16(kSnapshotKey)), QString());
        addSamples(f, {"a.eml"});
        f.open();
        QVERIFY(!f.setting(QString::fromUtf16(kSnapshotKey)).isEmpty());
    }

    // After the program folder has moved, nothing recorded exists: nothing is
    // added, the question still comes, and Yes opens the new sample folder.
    void movedProgramFolder()
    {
        FormFixture f;
        addSamples(f, {"a.eml"});
        f.open();
        const QString moved = f.dir.filePath("moved");
        QVERIFY(QDir().rename(f.programFolder, moved));
        f.programFolder = moved;
        f.open();
        f.boxes.answers = {BoxAnswer::Yes};
        f.click("PushButton7");
        QCOMPARE(f.list()->Count(), 0);
        QCOMPARE(f.boxes.texts(), QStringList{kQuestion});
        QCOMPARE(f.opened, QList<QUrl>{QUrl::fromLocalFile(moved + "/Samples/")});
    }
};

QTEST_MAIN(SamplesTest)
#include "tst_Samples.moc"
