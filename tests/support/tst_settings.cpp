// The settings store and the Boolean conversion of stored values.
#include "support/Failure.h"
#include "support/SettingsStore.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace qm;

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void toBoolean_data();
    void toBoolean();
    void readAndWrite();
    void valuesSurviveANewStore();
    void storeLivesUnderLarkvaneQuillmere();
    void failedWriteIsRaised();
};

void SettingsTest::toBoolean_data()
{
    QTest::addColumn<QString>("text");
    // -1 is never assigned by the try block. It only survives when ToBoolean throws.
    QTest::addColumn<int>("expected"); // 1 true, 0 false, -1 type mismatch
    QTest::newRow("True") << "True" << 1;
    QTest::newRow("true") << "true" << 1;
    QTest::newRow("FALSE") << "FALSE" << 0;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("0") << "0" << 0;
    // Any nonzero number is true, including negative and fractional values, and zero in any
    // numeric form is false.
    QTest::newRow("-1") << "-1" << 1;
    QTest::newRow("0.0") << "0.0" << 0;
    QTest::newRow("2.5") << "2.5" << 1;
    // Spaces are accepted around a number but not around a word, as the `True ` row shows.
    QTest::newRow("spaces around a number") << " 1 " << 1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("yes") << "yes" << -1;
    QTest::newRow("True with space") << "True " << -1;
}

void SettingsTest::toBoolean()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    int got = -1;
    try {
        got = ToBoolean(text) ? 1 : 0;
    } catch (const Failure& f) {
        // Any thrown Failure must carry TypeMismatch, so a different error number fails the row
        // even when -1 is expected.
        QCOMPARE(f.number, err::TypeMismatch);
    }
    QCOMPARE(got, expected);
}

void SettingsTest::readAndWrite()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("s.conf"));
    // A missing key gives back the default that was passed in.
    QCOMPARE(store.read("Option1", "1"), QString("1"));
    QCOMPARE(store.readBoolean("Option1", "1"), true);
    store.write("Text1", "");
    // A stored empty string counts as a value and wins over the default.
    QCOMPARE(store.read("Text1", "/home/u/Desktop/"), QString()); // empty is a value
    store.write("Option1", BooleanText(false));
    QCOMPARE(store.read("Option1", "1"), QString("False"));
    QCOMPARE(store.readBoolean("Option1", "1"), false);
    store.write("Extension", "txt");
    store.write("Extension", "doc");
    QCOMPARE(store.read("Extension", "eml"), QString("doc"));
    store.write("Option2", "maybe");
    // A stored text that is not Boolean throws, and the default `0` is not used in its place.
    QVERIFY_THROWS_EXCEPTION(Failure, store.readBoolean("Option2", "0"));
}

void SettingsTest::valuesSurviveANewStore()
{
    QTemporaryDir dir;
    QString odd;
    // The loop covers every code point from 1 to 255, leaving out NUL. The INI-special characters
    // `=;#[]` are added after it.
    for (int c = 1; c < 256; ++c)
        odd += QChar(c);
    odd += QStringLiteral("|/path with spaces/=;#[x]");
    {
        SettingsStore store(dir.filePath("s.conf"));
        store.write("Snapshot", odd);
        store.write("LastFolder", "/a/b");
    }
    SettingsStore again(dir.filePath("s.conf"));
    QCOMPARE(again.read("Snapshot", ""), odd);
    QCOMPARE(again.read("LastFolder", ""), QString("/a/b"));
}

void SettingsTest::storeLivesUnderLarkvaneQuillmere()
{
    // The tests run with XDG_CONFIG_HOME pointing into the build tree.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // This keeps the test from writing into a real user's configuration.
    QVERIFY(config.contains("test-home"));
    SettingsStore store;
    store.write("LastFolderDot", "/x");
    // The default store writes to `Larkvane.conf` in the config folder, with keys under the
    // `Quillmere` group.
    QSettings raw(config + "/Larkvane.conf", QSettings::IniFormat);
    QCOMPARE(raw.value("Quillmere/LastFolderDot").toString(), QString("/x"));
}

void SettingsTest::failedWriteIsRaised()
{
    // Root ignores the permission bits, so the write would succeed and the test could not pass.
    if (::geteuid() == 0)
        QSKIP("permissions do not stop root");
    QTemporaryDir dir;
    QDir().mkdir(dir.filePath("ro"));
    // Without owner write permission, no file can be created in the folder, so the write must
    // fail.
    QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
    SettingsStore store(dir.filePath("ro/s.conf"));
    QVERIFY_THROWS_EXCEPTION(Failure, store.write("Text1", "x"));
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
