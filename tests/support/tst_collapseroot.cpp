// CollapseBackslashes at the start of a path: a network prefix is kept as a pair;
// with '/' a single leading separator is the root and stays single.

#include "support/PathUtils.h"

#include <QTest>

using namespace qm;

class CollapseRootTest : public QObject {
    Q_OBJECT

private slots:
    void leading_data();
    void leading();
};

void CollapseRootTest::leading_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("collapsed");

    const QChar slash(u'/');
    const QChar back(u'\\');
    QTest::newRow("/ absolute path") << "/home/u/a.eml" << slash << "/home/u/a.eml";
    QTest::newRow("/ doubled inside") << "/home/u//a.eml" << slash << "/home/u/a.eml";
    QTest::newRow("/ root alone") << "/" << slash << "/";
    QTest::newRow("/ network pair kept") << "//server/share//a" << slash << "//server/share/a";
    QTest::newRow("/ three leading") << "///a" << slash << "//a";
    QTest::newRow("\\ single leading becomes two") << "\\a\\\\b" << back << "\\\\a\\b";
    QTest::newRow("\\ drive path") << "C:\\\\a.eml" << back << "C:\\a.eml";
}

void CollapseRootTest::leading()
{
    QFETCH(QString, path);
    QFETCH(QChar, separator);
    QFETCH(QString, collapsed);
    QCOMPARE(CollapseBackslashes(path, separator), collapsed);
}

QTEST_APPLESS_MAIN(CollapseRootTest)
#include "tst_collapseroot.moc"
