// Start-up of the real main window: the skin, the home-page draw, the product
// icon, and the check that the document engine can be started.

#include "FormFixture.h"

#include "app/HomePage.h"
#include "app/Skin.h"
#include "convert/WordService.h"

#include <QGroupBox>
#include <QRadioButton>

using namespace qm;
using namespace qm::test;

class Form1StartupTest : public QObject {
    Q_OBJECT
private slots:
    void startsQuietlyWithTheProductIcon()
    {
        FormFixture f(false); // no pointer files, no skin
        f.open();
        QCOMPARE(f.boxes.texts(), QStringList());
        QVERIFY(!f.form->ended());
        QVERIFY(f.form->isVisible());
        QCOMPARE(f.form->windowTitle(), QStringLiteral("Quillmere"));
        QCOMPARE(f.form->windowIcon().availableSizes(),
                 (QList<QSize>{{32, 32}, {48, 48}, {128, 128}, {256, 256}}));
        QCOMPARE(f.form->styleSheet(), QString());
    }

    void skin_data()
    {
        QTest::addColumn<QString>("layout"); // what lies at x/o.cjs
        QTest::addColumn<bool>("applied");
        QTest::newRow("skin file") << "file" << true;
        QTest::newRow("no skin file") << "none" << false;
        QTest::newRow("a folder in its place") << "folder" << false;
    }

    void skin()
    {
        QFETCH(QString, layout);
        QFETCH(bool, applied);
        FormFixture f;
        const QString sheet = QStringLiteral("QPushButton { color: #1d3557; }");
        const QString skinFile = SkinFilePath(f.programFolder);
        if (layout == "file")
            writeFile(skinFile, sheet.toUtf8());
        if (layout == "folder")
            QDir().mkpath(skinFile);
        f.open();
        QCOMPARE(f.boxes.texts(), QStringList());
        QCOMPARE(f.form->styleSheet(), applied ? sheet : QString());
        // The colour rule: the window, its frames and option buttons take the
        // button-face colour as their background.
        for (QWidget* w : std::initializer_list<QWidget*>{f.form.get(), f.control<QGroupBox>("Frame1"),
                                                          f.control<QRadioButton>("Option2")}) {
            const bool buttonFace = w->palette().color(QPalette::Window) == w->palette().color(QPalette::Button);
            QCOMPARE(buttonFace && w->autoFillBackground(), applied);
        }
    }

    void homePageDraw_data()
    {
        QTest::addColumn<double>("random");
        QTest::addColumn<bool>("opened");
        QTest::newRow("0.06 draws 7") << 0.06 << true;
        QTest::newRow("0.0699 draws 7") << 0.0699 << true;
        QTest::newRow("0.05 draws 6") << 0.05 << false;
        QTest::newRow("0.07 draws 8") << 0.07 << false;
        QTest::newRow("0 draws 1") << 0.0 << false;
        QTest::newRow("just below 1 draws 100") << 0.999999 << false;
    }

    void homePageDraw()
    {
        QFETCH(double, random);
        QFETCH(bool, opened);
        FormFixture f;
        f.randomValue = random;
        f.open();
        QCOMPARE(f.opened, opened ? QList<QUrl>{QUrl(QString::fromUtf16(kHomePageAddress))} : QList<QUrl>());
        QCOMPARE(f.boxes.texts(), QStringList());
    }

    // No engine can be created: its message, the program ends, and the window is
    // never shown.
    void noEngineEndsTheProgram()
    {
        FormFixture f;
        f.registry.unregisterClass(QStringLiteral("Word.Application"));
        f.open();
        QCOMPARE(f.boxes.texts(), QStringList{WordStartupFailureText()});
        QCOMPARE(f.programEnds, 1);
        QVERIFY(f.form->ended());
        QVERIFY(!f.form->isVisible());
    }
};

QTEST_MAIN(Form1StartupTest)
#include "tst_Form1Startup.moc"
