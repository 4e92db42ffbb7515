// Which folder names the scan refuses to enter.

#include "filelist/UnusableChars.h"

#include <QFile>
#include <QTest>

using namespace qm;

class UnusableCharsTest : public QObject {
    Q_OBJECT

private slots:
    void names_data();
    void names();
};

void UnusableCharsTest::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unusable");

    // Rows mark the edges of each refused range: 31, 127, 128 and 159 must be refused while 126
    // and 160 pass, so control characters 0 to 31 and 127 to 159 are refused, and so is '?'.
    QTest::newRow("plain") << "mail 2021" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("punctuation") << "a-b_c.d (e) [f] {g} ~h #i" << false;
    QTest::newRow("accented") << QString::fromUtf8("Bücher é") << false;
    QTest::newRow("outside Latin-1") << QString::fromUtf8("Почта 邮件") << false;
    QTest::newRow("outside the BMP") << QString::fromUtf8("mail \xF0\x9F\x93\xA7") << false;
    QTest::newRow("nbsp (160)") << QString(QChar(160)) << false;
    QTest::newRow("tilde (126)") << "~" << false;
    QTest::newRow("question mark") << "what?" << true;
    QTest::newRow("tab") << "a\tb" << true;
    QTest::newRow("newline") << "a\nb" << true;
    QTest::newRow("unit separator (31)") << QString(QChar(31)) << true;
    QTest::newRow("delete (127)") << QString(QChar(127)) << true;
    QTest::newRow("C1 (128)") << QString(QChar(128)) << true;
    QTest::newRow("C1 (159)") << QString(QChar(159)) << true;
    // The three decodeName rows feed bytes that are not valid UTF-8, as a folder listing could
    // return them, and each must be refused. So must a lone surrogate, while the whole surrogate
    // pair in the row outside the BMP passes.
    QTest::newRow("invalid UTF-8 byte") << QFile::decodeName("bad\xff") << true;
    QTest::newRow("truncated sequence") << QFile::decodeName("bad\xc3") << true;
    QTest::newRow("overlong encoding") << QFile::decodeName("bad\xc0\xaf") << true;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << true;
}

void UnusableCharsTest::names()
{
    QFETCH(QString, name);
    QFETCH(bool, unusable);
    QCOMPARE(HasUnusableChars(name), unusable);
}

QTEST_APPLESS_MAIN(UnusableCharsTest)
#include "tst_unusablechars.moc"
