// Scrolling near the screen's edges while an entry is dragged.

#include "filelist/FileListView.h"
#include "filelist/ListInteractions.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

using namespace qm;

class ListReorderTest : public QObject {
    Q_OBJECT
private slots:
    void edgeScroll_data();
    void edgeScroll();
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
    ListReorder reorder(list, QString(), [screenY] { return screenY; });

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

QTEST_MAIN(ListReorderTest)
#include "tst_ListReorder.moc"
