// The main window's design and its pointer scheme.

#include "FormFixture.h"

#include "support/ApplicationTitle.h"

#include <QAccessible>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>

using namespace qm;
using namespace qm::test;

class Form1LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void fonts();
    void window();
    void listShowsItsToolTip();
    void tabOrder();
    void screenReaderNames_data();
    void screenReaderNames();
    void startUpCaptionAndColumn();
    void buttonsShowTheHand_data();
    void buttonsShowTheHand();
    void surfacesShowTheDefault();
    void optionButtonsKeepThePointer();
    void hourglassWins();
    void withoutHandFileTheCustomValueShowsTheArrow();
};

void Form1LayoutTest::controls_data()
{
    // The rows list each control with its parent, its caption and its geometry, which is relative
    // to that parent: Text1 and PushButton9 sit inside Frame3, which sits inside Frame1.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    // Twips divided by 15, rounded.
    QTest::newRow("ListView1") << "ListView1" << "Form1" << "" << QRect(8, 8, 520, 169);
    QTest::newRow("ProgressBar1") << "ProgressBar1" << "Form1" << "Progress Bar" << QRect(8, 410, 520, 27);
    QTest::newRow("PushButton1") << "PushButton1" << "Form1" << "Add EML File(s)" << QRect(8, 183, 256, 27);
    QTest::newRow("PushButton4") << "PushButton4" << "Form1" << "Add All EML File(s) In Folder" << QRect(272, 183, 256, 27);
    QTest::newRow("PushButton2") << "PushButton2" << "Form1" << "Start Converting" << QRect(8, 375, 520, 27);
    QTest::newRow("PushButton6") << "PushButton6" << "Form1" << "Clear List" << QRect(8, 217, 256, 27);
    QTest::newRow("PushButton7") << "PushButton7" << "Form1" << "Load Sample/Example Files" << QRect(272, 217, 256, 27);
    QTest::newRow("Frame1") << "Frame1" << "Form1" << "Save Option" << QRect(8, 246, 520, 121);
    QTest::newRow("Frame3") << "Frame3" << "Frame1" << "" << QRect(32, 34, 456, 54);
    QTest::newRow("Text1") << "Text1" << "Frame3" << "" << QRect(16, 20, 378, 23);
    QTest::newRow("PushButton9") << "PushButton9" << "Frame3" << "..." << QRect(400, 20, 40, 23);
    QTest::newRow("Option1") << "Option1" << "Frame1" << "Save results to this folder:" << QRect(16, 20, 241, 17);
    // Option2 starts at y 94, just below Frame3, which ends at 34 + 54 = 88 inside Frame1.
    QTest::newRow("Option2") << "Option2" << "Frame1" << "Save results in folder of original file" << QRect(16, 94, 241, 17);
}

void Form1LayoutTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    FormFixture f;
    f.open(false);
    auto* w = f.form->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget()->objectName(), parentName);
    QCOMPARE(w->geometry(), geometry);
    QVERIFY(w->isVisible());
    QString text;
    // The caption is read in whichever way the control's type shows text; the list matches none of
    // these branches, so its expected caption is empty.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        text = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        text = g->title();
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        text = e->text();
    else if (auto* p = qobject_cast<QProgressBar*>(w))
        text = p->text();
    QCOMPARE(text, caption);
}

void Form1LayoutTest::fonts()
{
    FormFixture f;
    f.open(false);
    const QStringList designFont{"ListView1", "Frame1", "Frame3", "Text1", "Option1", "Option2"};
    const QStringList buttons{"PushButton1", "PushButton2", "PushButton4", "PushButton6",
                              "PushButton7", "PushButton9"};
    // Every listed control uses bold Arial; the six push buttons are 11.25 points and everything
    // else is 9 points.
    for (const QString& name : designFont + buttons) {
        const QFont font = f.form->findChild<QWidget*>(name)->font();
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        QVERIFY2(font.bold(), qPrintable(name));
        QCOMPARE(font.pointSizeF(), buttons.contains(name) ? 11.25 : 9.0);
    }
}

void Form1LayoutTest::window()
{
    FormFixture f;
    // Opened with false here, the window keeps the title "Form1"; startUpCaptionAndColumn opens it
    // without the argument and expects the application title instead.
    Form1& form = f.open(false);
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(form.size(), QSize(536, 445));
    // Equal minimum and maximum sizes mean the window cannot be resized away from 536 by 445.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(form.autoFillBackground());
    for (const char* name : {"Frame1", "Frame3", "Option1", "Option2"})
        QCOMPARE(f.control<QWidget>(name)->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(f.control<QPushButton>("PushButton2")->palette().color(QPalette::Button),
             QColor(Qt::white));
    QCOMPARE(f.list()->toolTip(),
             QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | "
                            "line to right and out of window to reveal full names."));
    QVERIFY(f.control<QRadioButton>("Option1")->isChecked());
    QVERIFY(!f.control<QRadioButton>("Option2")->isChecked());
    QVERIFY(f.control<QProgressBar>("ProgressBar1")->isTextVisible());
    // Drops are accepted on the viewport, the widget that receives the list's mouse events, and
    // not only on the list itself.
    QVERIFY(f.list()->viewport()->acceptDrops());
    QCOMPARE(f.list()->Count(), 0);
}

void Form1LayoutTest::listShowsItsToolTip()
{
    FormFixture f;
    f.open();
    f.fillList({"/mail/a.eml"});
    QWidget* viewport = f.list()->viewport();
    // Over an entry its whole path (a long one shows cut in the middle), over the
    // rest of the list the design's text.
    const QList<std::pair<QPoint, QString>> tips{{f.row(1), QStringLiteral("/mail/a.eml")},
                                                 {QPoint(20, viewport->height() - 5), f.list()->toolTip()}};
    for (const auto& [at, text] : tips) {
        // Any shown tip is hidden first, so QTRY_COMPARE waits for the text produced by this event
        // rather than matching the previous tip.
        QToolTip::hideText();
        // The help event is sent straight to the viewport, so no real pointer movement or hover
        // delay is needed.
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        QTRY_COMPARE(QToolTip::text(), text);
    }
}

void Form1LayoutTest::tabOrder()
{
    FormFixture f;
    f.open(false);
    const QStringList expected{"ListView1", "ProgressBar1", "PushButton1", "PushButton4",
                               "PushButton2", "PushButton6", "PushButton7", "Frame1", "Frame3",
                               "Text1", "PushButton9", "Option1", "Option2"};
    // The walk starts at the list and goes once round the circular focus chain until it returns to
    // the list.
    QStringList seen;
    QWidget* w = f.list();
    do {
        // Widgets with other names, such as the list's viewport and header, are skipped, and a
        // repeated name is counted only at its first appearance.
        if (expected.contains(w->objectName()) && !seen.contains(w->objectName()))
            seen << w->objectName();
        w = w->nextInFocusChain();
    } while (w != f.list());
    QCOMPARE(seen, expected);
}

// What a screen reader says for each control: the visible caption where there
// is one, and a name of its own where the control shows none or only "...".
void Form1LayoutTest::screenReaderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("ListView1") << "ListView1" << "Files to convert";
    QTest::newRow("Text1") << "Text1" << "Folder for results";
    QTest::newRow("PushButton9") << "PushButton9" << "Choose the folder for results";
    QTest::newRow("ProgressBar1") << "ProgressBar1" << "Progress";
    QTest::newRow("Frame3") << "Frame3" << "Chosen folder";
    QTest::newRow("Frame1") << "Frame1" << "Save Option";
    QTest::newRow("PushButton2") << "PushButton2" << "Start Converting";
    QTest::newRow("Option2") << "Option2" << "Save results in folder of original file";
}

void Form1LayoutTest::screenReaderNames()
{
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    FormFixture f;
    f.open();
    // The accessible name is asked of each control by its object name and must equal the spoken
    // text, whether a caption or a name of its own.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(f.control<QWidget>(qPrintable(name)));
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), spoken);
}

void Form1LayoutTest::startUpCaptionAndColumn()
{
    FormFixture f;
    Form1& form = f.open();
    // After a full open the caption becomes the application title, unlike the "Form1" that
    // window() expects.
    QCOMPARE(form.windowTitle(), QStringLiteral("Quillmere"));
    QCOMPARE(ApplicationTitle(), QStringLiteral("Quillmere"));
    QCOMPARE(f.list()->columnCount(), 1);
    QCOMPARE(f.list()->headerItem()->text(0), QStringLiteral("EML File(s)"));
    QVERIFY(!f.list()->isHeaderHidden());
    // By the twips-to-pixels rule used for the layout, 7000 / 15 = 466.67, which rounds to 467.
    QCOMPARE(f.list()->columnWidth(0), 467); // 7000 twips
    QVERIFY(f.boxes.shown.isEmpty());
}

void Form1LayoutTest::buttonsShowTheHand_data()
{
    QTest::addColumn<QString>("name");
    // One row per push button, with the row named after the button.
    for (const char* name : {"PushButton1", "PushButton2", "PushButton4", "PushButton6",
                             "PushButton7", "PushButton9"})
        QTest::newRow(name) << name;
}

void Form1LayoutTest::buttonsShowTheHand()
{
    QFETCH(QString, name);
    FormFixture f;
    Form1& form = f.open();
    FormFixture::moveOver(form.findChild<QWidget*>(name));
    QCOMPARE(form.windowPointer().MousePointer(), PointerValue::Custom);
    QCOMPARE(form.cursor().shape(), Qt::BitmapCursor);
    // The pointer value alone is not enough: the window's cursor must be a bitmap with its hot
    // spot at (3, 4).
    QCOMPARE(form.cursor().hotSpot(), QPoint(3, 4));
}

void Form1LayoutTest::surfacesShowTheDefault()
{
    FormFixture f;
    Form1& form = f.open();
    const QList<QWidget*> surfaces{&form, f.control<QWidget>("Frame1"),
                                   f.control<QWidget>("Frame3"), f.list()->viewport()};
    for (QWidget* surface : surfaces) {
        // Each pass first moves over PushButton2 so the value is Custom again, proving that moving
        // over this surface is what sets Default.
        FormFixture::moveOver(f.control<QWidget>("PushButton2"));
        QCOMPARE(form.windowPointer().MousePointer(), PointerValue::Custom);
        FormFixture::mouse(surface, QEvent::MouseMove, QPoint(2, 2));
        QCOMPARE(form.windowPointer().MousePointer(), PointerValue::Default);
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    }
}

void Form1LayoutTest::optionButtonsKeepThePointer()
{
    FormFixture f;
    Form1& form = f.open();
    FormFixture::moveOver(f.control<QWidget>("PushButton9"));
    // Moving over the option buttons, the text box and the progress bar leaves the Custom value
    // set by PushButton9 unchanged.
    for (const char* quiet : {"Option1", "Option2", "Text1", "ProgressBar1"}) {
        FormFixture::moveOver(f.control<QWidget>(quiet));
        QCOMPARE(form.windowPointer().MousePointer(), PointerValue::Custom);
    }
    // Inside Frame1, x 500 is right of Frame3 (32 to 488) and of both options, so this point is
    // bare frame surface.
    FormFixture::mouse(f.control<QWidget>("Frame1"), QEvent::MouseMove, QPoint(500, 110));
    QCOMPARE(form.windowPointer().MousePointer(), PointerValue::Default);
}

void Form1LayoutTest::hourglassWins()
{
    FormFixture f;
    Form1& form = f.open();
    // The hourglass is set directly on the window's pointer; the moves that follow over buttons,
    // frames, the viewport and the window must not replace it.
    form.windowPointer().setMousePointer(PointerValue::Hourglass);
    for (const char* name : {"PushButton1", "PushButton2", "PushButton9", "Frame1", "Frame3"})
        FormFixture::moveOver(f.control<QWidget>(name));
    FormFixture::moveOver(f.list()->viewport());
    FormFixture::mouse(&form, QEvent::MouseMove, QPoint(2, 2));
    QCOMPARE(form.windowPointer().MousePointer(), PointerValue::Hourglass);
    QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
}

void Form1LayoutTest::withoutHandFileTheCustomValueShowsTheArrow()
{
    // With false, opening the window still shows no error box, and buttons still set the Custom
    // value, but the cursor shown stays the arrow.
    FormFixture f(false);
    Form1& form = f.open();
    QVERIFY(f.boxes.shown.isEmpty());
    FormFixture::moveOver(f.control<QWidget>("PushButton1"));
    QCOMPARE(form.windowPointer().MousePointer(), PointerValue::Custom);
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
}

QTEST_MAIN(Form1LayoutTest)
#include "tst_Form1Layout.moc"
