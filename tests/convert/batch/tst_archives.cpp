// Outlook archives through quillmere-convert, the real program: one document
// per item in the archive's folder tree, work items per item (--list,
// --shard, --skip-existing, --report), and a reader that crashes or hangs on
// an item costing that item only, never the run.
#include "tests/common/ConverterRun.h"
#include "tests/common/TestSupport.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;

namespace {

using Run = test::ConverterRun;


QString fixture(const QString& name)
{
    return qEnvironmentVariable("QUILL_SOURCE_DIR") + QStringLiteral("/tests/engine/input/pst/fixtures/") + name;
}

Run convert(const QStringList& arguments, const QProcessEnvironment& extra = {})
{
    return test::RunConverter(QStringLiteral(QUILL_CLI_PATH), arguments, extra);
}

// Every file under the folder, as paths relative to it, sorted.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QList<QJsonObject> jsonLines(const QStringList& lines)
{
    QList<QJsonObject> objects;
    for (const QString& line : lines)
        objects << QJsonDocument::fromJson(line.toUtf8()).object();
    return objects;
}

const QStringList DistListDocuments{"dist-list-documents/Calendar/00001-Test appointment.txt",
                                    "dist-list-documents/Contacts/00001-test dist list.txt",
                                    "dist-list-documents/Contacts/00002-contact name 1.txt"};

} // namespace

class TestArchives : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString path(const QString& name) const { return dir_->filePath(name); }

private slots:
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    void oneDocumentPerItemInTheFolderTree()
    {
        const Run r = convert({"-j", "2", "--format", "txt", "-o", path("out"), "--report", path("r.json"),
                               fixture("dist-list.pst"), fixture("outlook.pst")});
        QCOMPARE(r.status, 0);
        const QStringList expected = DistListDocuments + QStringList{
            "outlook-documents/Inbox/00001-Welcome to Microsoft Office Outlook 2003.txt",
            "outlook-documents/Recovered_Group2/00001-Welcome to Microsoft Office Outlook 2003.txt"};
        QCOMPARE(filesUnder(path("out")), expected);
        QVERIFY(QString::fromUtf8(test::readFile(path("out/dist-list-documents/Calendar/00001-Test appointment.txt")))
                    .contains(QStringLiteral("every Tuesday; 3 exceptions")));
        for (const QJsonObject& line : jsonLines(QString::fromUtf8(test::readFile(path("r.json"))).split('\n', Qt::SkipEmptyParts))) {
            QCOMPARE(line.value("status").toString(), QStringLiteral("converted"));
            QVERIFY(!line.value("folder").toString().isEmpty());
            QVERIFY(line.value("item").toInteger() > 0);
        }
        // Again, with --skip-existing: every item is left as it is.
        const Run again = convert({"--skip-existing", "--format", "txt", "-o", path("out"), fixture("dist-list.pst")});
        QCOMPARE(again.status, 0);
        QVERIFY2(again.err.contains("0 converted, 0 failed, 3 skipped"), qPrintable(again.err));
    }

    // --list gives one work item per item; shards split an archive by item, each item in one shard.
    void workItemsAndShards()
    {
        const Run all = convert({"--list", "-o", path("out"), fixture("dist-list.pst")});
        QCOMPARE(all.status, 0);
        QCOMPARE(all.out.size(), 3);
        QSet<QString> listed;
        for (const QJsonObject& item : jsonLines(all.out)) {
            QVERIFY(item.value("item").toInteger() > 0);
            QVERIFY(!item.value("folder").toString().isEmpty());
            listed.insert(item.value("output").toString());
        }
        QSet<QString> sharded;
        int total = 0;
        for (const char* shard : {"1/2", "2/2"}) {
            const Run part = convert({"--list", "--shard", shard, "-o", path("out"), fixture("dist-list.pst")});
            for (const QJsonObject& item : jsonLines(part.out)) {
                sharded.insert(item.value("output").toString());
                ++total;
            }
        }
        QCOMPARE(total, 3);
        QCOMPARE(sharded, listed);
    }

    // A reader that crashes on an item (while listing, or while converting it)
    // or hangs there costs that item; the rest of the archive and the next
    // input go on, and the run ends with 1, never with a signal.
    void aReaderThatFailsCostsOneItem_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("lost");   // the document that is not made
        QTest::addColumn<QString>("reason");
        QTest::newRow("lister crashes") << "QUILLMERE_ARCHIVE_CRASH_AT" << "5/i0" << DistListDocuments[1]
                                        << "the archive's reader crashed on this item";
        QTest::newRow("lister hangs") << "QUILLMERE_ARCHIVE_HANG_AT" << "5/i1" << DistListDocuments[2] << "took longer than 8 s";
        QTest::newRow("worker crashes") << "QUILLMERE_CONVERT_CRASH_ON" << "00001-Test appointment" << DistListDocuments[0]
                                        << "the converter crashed on this message";
        QTest::newRow("lister crashes on a folder") << "QUILLMERE_ARCHIVE_CRASH_AT" << "/f4" << DistListDocuments[0]
                                                    << "the archive's reader crashed on folder 5";
    }
    // (The time limit leaves a loaded machine room for the items that do not hang.)
    void aReaderThatFailsCostsOneItem()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, lost);
        QFETCH(QString, reason);
        test::writeFile(path("next.eml"), "From: a@example.org\r\nSubject: next\r\n\r\nThe next input.\r\n");
        QProcessEnvironment env;
        env.insert(variable, value);
        const Run r = convert({"-j", "1", "--timeout", "8", "--format", "txt", "-o", path("out"), fixture("dist-list.pst"),
                               path("next.eml")},
                              env);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        QStringList expected = DistListDocuments;
        expected.removeAll(lost);
        QVERIFY2(filesUnder(path("out")) == expected + QStringList{"next.txt"},
                 qPrintable(filesUnder(path("out")).join(u'|') + QStringLiteral("\n") + r.err));
    }

    // A damaged archive fails with its reason; the next input is converted.
    void damagedArchiveFailsWithItsReason()
    {
        const QByteArray good = test::readFile(fixture("outlook.pst"));
        test::writeFile(path("cut.pst"), good.left(good.size() / 2));
        test::writeFile(path("next.eml"), "From: a@example.org\r\nSubject: next\r\n\r\nThe next input.\r\n");
        const Run r = convert({"--format", "txt", "-o", path("out"), path("cut.pst"), path("next.eml")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(path("cut.pst")) && r.err.contains("1 converted"), qPrintable(r.err));
        QVERIFY(QFile::exists(path("out/next.txt")));
    }
};

QTEST_GUILESS_MAIN(TestArchives)
#include "tst_archives.moc"
