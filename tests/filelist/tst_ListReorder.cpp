// Reordering on the list itself: scrolling near the screen's edges while an
// entry is dragged, and the refusal while the window is busy.

#include "filelist/FileListView.h"
#include "filelist/ListInteractions.h"
#include "support/PointerFile.h"
#include "support/WindowPointer.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

using namespace qm;

class ListReorderTest : public QObject {
    Q_OBJECT
private slots:
    void edgeScroll_data();
    void edgeScroll();
    void busyWindowRefusesReordering_data();
    void busyWindowRefusesReordering();
};

namespace {
bool rowVisible(FileListView& list, int position)
{
    const QRect r = list.visualItemRect(list.topLevelItem(position - 1));
    return list.viewport()->rect().contains(r);
}
} // namespace

void ListReorderTest::edgeScroll_data()
{
    QTest::addColumn<int>("screenY");
    QTest::addColumn<bool>("downwards");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("down, 365") << 365 << true << true;
    QTest::newRow("down, 364") << 364 << true << false;
    QTest::newRow("down, 305") << 305 << true << false;
    QTest::newRow("down, 200") << 200 << true << false;
    QTest::newRow("up, 304") << 304 << false << true;
    QTest::newRow("up, 305") << 305 << false << false;
    QTest::newRow("up, 500") << 500 << false << false;
}

void ListReorderTest::edgeScroll()
{
    QFETCH(int, screenY);
    QFETCH(bool, downwards);
    QFETCH(bool, scrolls);
    FileListView list;
    list.setColumnCount(1);
    list.resize(300, 150);
    for (int i = 1; i <= 60; ++i)
        list.Append(QStringLiteral("entry %1").arg(i));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    PlainWindowPointer pointer;
    ListReorder reorder(list, pointer, QString(), [screenY] { return screenY; });

    // Pick two neighbouring rows at the edge of what is visible.
    int from = 0;
    int to = 0;
    if (downwards) {
        for (int p = 1; p <= list.Count() && rowVisible(list, p); ++p)
            to = p;
        from = to - 1;
    } else {
        list.scrollToBottom();
        for (int p = list.Count(); p >= 1 && rowVisible(list, p); --p)
            to = p;
        from = to + 1;
    }
    const int beyond = downwards ? to + 1 : to - 1;
    QVERIFY(!rowVisible(list, beyond));

    const QPoint fromPoint = list.visualItemRect(list.topLevelItem(from - 1)).center();
    const QPoint toPoint = list.visualItemRect(list.topLevelItem(to - 1)).center();
    list.SelectPosition(from);
    reorder.MouseDown(fromPoint);
    reorder.ItemClick();
    reorder.MouseMove(toPoint);
    QCOMPARE(list.Text(to), QStringLiteral("entry %1").arg(from));
    QCOMPARE(rowVisible(list, beyond), scrolls);
}

// The run reads entry i only when its turn comes; a drag during the run would
// swap rows under it. While the hourglass shows, nothing moves and the list's
// pointer is left alone; once it is gone, a drag held down goes on.
void ListReorderTest::busyWindowRefusesReordering_data()
{
    QTest::addColumn<int>("busyFrom"); // 0: from the press on; 1: from the first move on
    QTest::addColumn<QStringList>("whileBusy");
    QTest::newRow("busy before the press") << 0 << QStringList{"A", "B", "C", "D"};
    QTest::newRow("busy in the middle of a drag") << 1 << QStringList{"B", "A", "C", "D"};
}

void ListReorderTest::busyWindowRefusesReordering()
{
    QFETCH(int, busyFrom);
    QFETCH(QStringList, whileBusy);
    QTemporaryDir dir;
    const QString icon = dir.filePath(QStringLiteral("drag.ico"));
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::darkBlue);
    test::writeFile(icon, IconFileBytes(image));

    FileListView list;
    list.setColumnCount(1);
    list.resize(300, 200);
    for (const char* text : {"A", "B", "C", "D"})
        list.Append(QLatin1String(text));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.viewport()->setCursor(Qt::IBeamCursor);
    PlainWindowPointer pointer;
    ListReorder reorder(list, pointer, icon, [] { return 330; });
    const auto row = [&](int position) { return list.visualItemRect(list.topLevelItem(position - 1)).center(); };

    if (busyFrom == 0)
        pointer.setMousePointer(PointerValue::Hourglass);
    list.SelectPosition(1);
    reorder.MouseDown(row(1));
    reorder.ItemClick();
    reorder.MouseMove(row(2));
    if (busyFrom == 1)
        pointer.setMousePointer(PointerValue::Hourglass);
    reorder.MouseMove(row(3));
    reorder.MouseMove(row(4));
    QCOMPARE(list.texts(), whileBusy);
    QCOMPARE(list.viewport()->cursor().shape(), busyFrom == 0 ? Qt::IBeamCursor : Qt::BitmapCursor);
    if (busyFrom == 0) {
        QVERIFY(!reorder.dragFlag());
        QCOMPARE(reorder.draggedPosition(), 0);
        reorder.MouseUp(); // a release while busy leaves the pointer too
        QCOMPARE(list.viewport()->cursor().shape(), Qt::IBeamCursor);
    }

    pointer.setMousePointer(PointerValue::Default);
    reorder.MouseMove(row(3)); // the hourglass is gone: a drag still held goes on
    QCOMPARE(list.texts(), busyFrom == 0 ? whileBusy : (QStringList{"B", "C", "A", "D"}));
    reorder.MouseUp();
    QCOMPARE(list.viewport()->cursor().shape(), Qt::ArrowCursor);
}

QTEST_MAIN(ListReorderTest)
#include "tst_ListReorder.moc"
