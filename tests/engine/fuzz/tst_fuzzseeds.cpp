// Replays every committed fuzz seed (and every crasher found since) through the
// fuzz entry, so a normal build checks them on each test run.
#include "FuzzOpenSave.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QTest>

class TestFuzzSeeds : public QObject {
    Q_OBJECT

private slots:
    void replay_data()
    {
        QTest::addColumn<QString>("path");
        const QDir seeds(qEnvironmentVariable("QUILL_SOURCE_DIR") + "/tests/engine/fuzz-seeds");
        const QStringList names = seeds.entryList(QDir::Files, QDir::Name);
        QVERIFY2(!names.isEmpty(), qPrintable(seeds.path()));
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << seeds.filePath(name);
    }

    void replay()
    {
        QFETCH(QString, path);
        const QByteArray bytes = qm::test::readFile(path);
        qm::test::FuzzOpenAndSave(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
};

int main(int argc, char** argv)
{
    qm::test::FuzzInitialize(&argc, &argv);
    TestFuzzSeeds test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fuzzseeds.moc"
