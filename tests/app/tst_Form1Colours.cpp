// The colours of the main window as a user sees them: the list's scroll bars.

#include "FormFixture.h"

#include <QScrollBar>

using namespace qm;
using namespace qm::test;

namespace {

// Relative luminance and contrast ratio as the web's accessibility guidelines
// define them.
double Luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class Form1ColoursTest : public QObject {
    Q_OBJECT
private slots:
    void scrollBarHandleIsDarkerThanItsTrough();
};

// As drawn: the handle of a long list's scroll bar stands out darker from its
// trough, by the 3:1 that a control's parts need to be told apart.
void Form1ColoursTest::scrollBarHandleIsDarkerThanItsTrough()
{
    FormFixture f;
    f.open();
    for (int i = 1; i <= 60; ++i)
        f.list()->Append(QStringLiteral("/mail/message %1.eml").arg(i));
    QScrollBar* bar = f.list()->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    const QImage image = bar->grab().toImage();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    const QRect trough = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddPage, bar);
    QVERIFY(!handle.isEmpty() && !trough.isEmpty());
    const QColor handleColour = image.pixelColor(handle.center() * image.devicePixelRatio());
    const QColor troughColour = image.pixelColor(trough.center() * image.devicePixelRatio());
    QVERIFY2(Luminance(handleColour) < Luminance(troughColour),
             qPrintable(handleColour.name() + " on " + troughColour.name()));
    QVERIFY(Contrast(handleColour, troughColour) >= 3.0);
}

QTEST_MAIN(Form1ColoursTest)
#include "tst_Form1Colours.moc"
