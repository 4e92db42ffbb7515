// Replays every committed fuzz seed (and every crasher found since) through
// its reader's fuzz entry, so a normal build checks them on each test run. The
// seeds of a reader lie in tests/engine/fuzz-seeds/<reader>/.
#include "FuzzReaders.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QTest>

class TestFuzzSeeds : public QObject {
    Q_OBJECT

    static QDir seeds() { return QDir(qEnvironmentVariable("QUILL_SOURCE_DIR") + "/tests/engine/fuzz-seeds"); }

private slots:
    // Every folder is a reader's, and every reader has seeds: a seed left
    // beside the folders or in a misspelt one would never be replayed.
    void folders_are_readers()
    {
        QStringList readers;
        for (const qm::test::FuzzReader& reader : qm::test::FuzzReaders())
            readers << QString::fromLatin1(reader.name);
        QCOMPARE(seeds().entryList(QDir::Files | QDir::Hidden), QStringList());
        QStringList folders = seeds().entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        folders.sort();
        readers.sort();
        QCOMPARE(folders, readers);
        for (const QString& reader : readers)
            QVERIFY2(!QDir(seeds().filePath(reader)).isEmpty(QDir::Files), qPrintable(reader));
    }

    void replay_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reader");
        for (const qm::test::FuzzReader& reader : qm::test::FuzzReaders()) {
            const QDir folder(seeds().filePath(QString::fromLatin1(reader.name)));
            for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name))
                QTest::newRow(qPrintable(QString::fromLatin1(reader.name) + '/' + name))
                    << folder.filePath(name) << QString::fromLatin1(reader.name);
        }
    }

    void replay()
    {
        QFETCH(QString, path);
        QFETCH(QString, reader);
        const QByteArray bytes = qm::test::readFile(path);
        qm::test::FuzzReaderNamed(reader.toLatin1().constData())
            ->run(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    }
};

int main(int argc, char** argv)
{
    qm::test::FuzzInitialize(&argc, &argv);
    TestFuzzSeeds test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fuzzseeds.moc"
