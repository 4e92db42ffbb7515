// The colours of the main window as a user sees them: readable under a dark
// desktop palette, with and without a skin, and the list's scroll bars.

#include "FormFixture.h"

#include "app/DesignPalette.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionGroupBox>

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

double Contrast(QColor a, QColor b) { return ContrastRatio(a, b); }

// A dark desktop palette, as a dark scheme of the desktop gives it; its own
// selection colours read at less than 4.5:1.
QPalette DarkDesktop()
{
    QPalette p(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        p.setColor(g, QPalette::Text, QColor(0xee, 0xee, 0xee));
        p.setColor(g, QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
        p.setColor(g, QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
        p.setColor(g, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        p.setColor(g, QPalette::HighlightedText, Qt::white);
    }
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, QColor(0x7f, 0x7f, 0x7f));
    return p;
}

// The text's contrast in a picture of one control's text on its background: the
// background is the colour most of the picture has, the text the colour that
// stands out most from it among those that fill more than a few pixels (the
// cores of the letters; smoothing leaves paler pixels around them).
struct TextColours {
    QColor background;
    QColor text;
    double contrast = 1;
};

TextColours MeasureText(const QImage& picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    TextColours colours{QColor(background), QColor(background), 1};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() < 5)
            continue;
        const double c = Contrast(QColor(it.key()), QColor(background));
        if (c > colours.contrast)
            colours = {QColor(background), QColor(it.key()), c};
    }
    return colours;
}

} // namespace

class Form1ColoursTest : public QObject {
    Q_OBJECT
private slots:
    void readableUnderADarkDesktop_data();
    void readableUnderADarkDesktop();
    void selectionStaysReadable_data();
    void selectionStaysReadable();
    void scrollBarHandleIsDarkerThanItsTrough();
};

// Every caption, label and text of the window against what it is drawn on, as
// drawn, with the desktop's palette dark: at least the 4.5:1 of normal text.
// With a skin the window's surfaces take the desktop's button face, and their
// text must then come from the desktop too.
void Form1ColoursTest::readableUnderADarkDesktop_data()
{
    QTest::addColumn<bool>("skin");
    QTest::newRow("design colours") << false;
    QTest::newRow("with a skin") << true;
}

void Form1ColoursTest::readableUnderADarkDesktop()
{
    QFETCH(bool, skin);
    const QPalette desktop = QApplication::palette();
    QApplication::setPalette(DarkDesktop());
    FormFixture f;
    if (skin)
        writeFile(f.programFolder + "/x/o.cjs", "QPushButton { border: 1px solid #888; border-radius: 3px; }");
    f.open();
    f.fillList({"/mail/first message.eml", "/mail/second message.eml"});
    f.control<QLineEdit>("Text1")->setText("/home/someone/Documents/");
    f.list()->setFocus();
    f.list()->SelectPosition(2);

    struct Part {
        QString name;
        QWidget* widget;
        QRect rect;
    };
    QList<Part> parts;
    for (const char* name : {"PushButton1", "PushButton4", "PushButton2", "PushButton6", "PushButton7",
                             "PushButton9"}) {
        auto* b = f.control<QPushButton>(name);
        parts << Part{name, b, b->rect()};
    }
    for (const char* name : {"Option1", "Option2"}) {
        auto* o = f.control<QRadioButton>(name);
        QStyleOptionButton option;
        option.initFrom(o);
        option.text = o->text();
        parts << Part{name, o, o->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, o)};
    }
    auto* frame = f.control<QGroupBox>("Frame1");
    QStyleOptionGroupBox frameOption;
    frameOption.initFrom(frame);
    frameOption.text = frame->title();
    frameOption.subControls = QStyle::SC_GroupBoxLabel;
    parts << Part{"Frame1 caption", frame,
                  frame->style()->subControlRect(QStyle::CC_GroupBox, &frameOption, QStyle::SC_GroupBoxLabel, frame)};
    auto* text = f.control<QLineEdit>("Text1");
    parts << Part{"Text1", text, text->rect().adjusted(3, 3, -3, -3)};
    QWidget* viewport = f.list()->viewport();
    const QRect row1 = f.list()->visualItemRect(f.list()->topLevelItem(0));
    const QRect row2 = f.list()->visualItemRect(f.list()->topLevelItem(1));
    parts << Part{"ListView1 entry", viewport, row1.adjusted(0, 0, -row1.width() / 2, 0)};
    parts << Part{"ListView1 selected entry", viewport, row2.adjusted(0, 0, -row2.width() / 2, 0)};
    QHeaderView* header = f.list()->header();
    parts << Part{"ListView1 column", header,
                  QRect(0, 0, header->sectionSize(0), header->height()).adjusted(2, 2, -2, -2)};
    auto* bar = f.control<QProgressBar>("ProgressBar1");
    parts << Part{"ProgressBar1", bar, bar->rect().adjusted(3, 3, -3, -3)};

    for (const Part& part : parts) {
        QVERIFY2(!part.rect.isEmpty(), qPrintable(part.name));
        // Taken from the whole window, so what shows through a control is there.
        const QRect inWindow(part.widget->mapTo(f.form.get(), part.rect.topLeft()), part.rect.size());
        const TextColours c = MeasureText(f.form->grab(inWindow).toImage());
        QVERIFY2(c.contrast >= kReadableContrast,
                 qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                                .arg(part.name, c.text.name(), c.background.name())
                                .arg(c.contrast, 0, 'f', 2)));
    }
    QApplication::setPalette(desktop);
}

// The desktop's selection colours are kept where they read, and made readable
// where they do not, keeping the desktop's text colour when that can be done.
void Form1ColoursTest::selectionStaysReadable_data()
{
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("highlightedText");
    QTest::addColumn<bool>("kept");
    QTest::newRow("dark blue, white text") << QColor(0x1d, 0x54, 0x8a) << QColor(Qt::white) << true;
    QTest::newRow("light blue, white text") << QColor(0x30, 0x8c, 0xc6) << QColor(Qt::white) << false;
    QTest::newRow("yellow, white text") << QColor(0xff, 0xee, 0x00) << QColor(Qt::white) << false;
    QTest::newRow("grey, grey text") << QColor(0x80, 0x80, 0x80) << QColor(0x90, 0x90, 0x90) << false;
    QTest::newRow("yellow, black text") << QColor(0xff, 0xee, 0x00) << QColor(Qt::black) << true;
    QTest::newRow("dark grey, black text") << QColor(0x40, 0x40, 0x40) << QColor(Qt::black) << false;
}

void Form1ColoursTest::selectionStaysReadable()
{
    QFETCH(QColor, highlight);
    QFETCH(QColor, highlightedText);
    QFETCH(bool, kept);
    QPalette desktop = DarkDesktop();
    desktop.setColor(QPalette::Highlight, highlight);
    desktop.setColor(QPalette::HighlightedText, highlightedText);
    const QPalette design = DesignPalette(desktop);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor back = design.color(group, QPalette::Highlight);
        const QColor text = design.color(group, QPalette::HighlightedText);
        QVERIFY2(ContrastRatio(text, back) >= kReadableContrast, qPrintable(text.name() + " on " + back.name()));
        QCOMPARE(back == highlight && text == highlightedText, kept);
        QCOMPARE(design.color(group, QPalette::Text), QColor(Qt::black));
        QCOMPARE(design.color(group, QPalette::Base), QColor(Qt::white));
    }
}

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
