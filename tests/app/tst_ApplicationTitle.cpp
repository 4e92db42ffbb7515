/*
 * Data-driven check of ApplicationTitleFor: each row pairs a name with the title expected from it,
 * covering a single word, a three-word name and a sixty-character name whose expected title is its
 * first forty characters.
 */
#include "app/ApplicationTitleRule.h"

#include <QTest>

using namespace qm;

class ApplicationTitleTest : public QObject {
    Q_OBJECT
private slots:
    void title_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("no blank") << "Quillmere" << "Quillmere";
        QTest::newRow("three words") << "Alpha Beta Gamma" << "Alpha Beta";
        QTest::newRow("60 characters") << "Alpha abcd efgh ijkl mnop qrst uvwx yzab cdef ghij klmn opqr"
                                       << "Alpha abcd efgh ijkl mnop qrst uvwx yzab";
    }
    void title()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitleFor(name), title);
    }
};

QTEST_MAIN(ApplicationTitleTest)
#include "tst_ApplicationTitle.moc"
