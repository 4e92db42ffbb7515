// Start-up of the real main window: the skin, the home-page draw, the product
// icon, and the check that the document engine can be started.

#include "FormFixture.h"

#include "app/HelpPage.h"
#include "app/Skin.h"
#include "convert/common/WordService.h"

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

    // The visit opens the help page that comes with the program; a placeholder
    // address would give the user a browser tab with an error.
    void homePageDraw_data()
    {
        QTest::addColumn<double>("random");
        QTest::addColumn<bool>("withPage");
        QTest::addColumn<bool>("opened");
        QTest::newRow("0.06 draws 7") << 0.06 << true << true;
        QTest::newRow("0.0699 draws 7") << 0.0699 << true << true;
        QTest::newRow("0.05 draws 6") << 0.05 << true << false;
        QTest::newRow("0.07 draws 8") << 0.07 << true << false;
        QTest::newRow("0 draws 1") << 0.0 << true << false;
        QTest::newRow("just below 1 draws 100") << 0.999999 << true << false;
        QTest::newRow("7 without a help page opens nothing") << 0.06 << false << false;
    }

    void homePageDraw()
    {
        QFETCH(double, random);
        QFETCH(bool, withPage);
        QFETCH(bool, opened);
        FormFixture f;
        const QString page = f.programFolder + "/README.html";
        if (withPage)
            writeFile(page, "<html><title>Quillmere</title></html>");
        f.randomValue = random;
        f.open();
        QCOMPARE(f.opened, opened ? QList<QUrl>{QUrl::fromLocalFile(page)} : QList<QUrl>());
        QCOMPARE(f.boxes.texts(), QStringList());
    }

    // Beside the program in the build tree; in share/doc/quillmere/ of an
    // installed tree, found from lib/quillmere/ wherever the tree was moved.
    void helpPageIsFound_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QString>("found");
        QTest::newRow("beside the program") << QStringList{"lib/quillmere/README.html"} << "lib/quillmere/README.html";
        QTest::newRow("installed") << QStringList{"share/doc/quillmere/README.html"}
                                   << "share/doc/quillmere/README.html";
        QTest::newRow("beside the program first")
            << QStringList{"lib/quillmere/README.html", "share/doc/quillmere/README.html"}
            << "lib/quillmere/README.html";
        QTest::newRow("a folder of that name is no page") << QStringList{"share/doc/quillmere/README.html/x"} << "";
        QTest::newRow("none") << QStringList{} << "";
    }

    void helpPageIsFound()
    {
        QFETCH(QStringList, pages);
        QFETCH(QString, found);
        QTemporaryDir tree;
        QDir().mkpath(tree.filePath("lib/quillmere"));
        for (const QString& page : pages)
            writeFile(tree.filePath(page), "page");
        const QString program = tree.filePath("lib/quillmere");
        QCOMPARE(HelpPagePath(program), found.isEmpty() ? QString() : tree.filePath(found));
        QCOMPARE(HelpPageUrl(program), found.isEmpty() ? QUrl() : QUrl::fromLocalFile(tree.filePath(found)));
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
