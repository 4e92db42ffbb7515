/*
 * Builds the main window at fixed twip positions, wires its buttons, options, folder text box,
 * list and shortcuts to handlers, and passes each job to the free functions of the file-list,
 * conversion and sample modules through context structs built from the injected Form1Services.
 * Form_Load must run after construction: it applies the skin, loads the hand pointer, reads the
 * saved settings into Text1, Option1 and Option2, and gives the list its single column. Settings
 * are written back whenever the options or the folder text change. Pointer shapes, list presses,
 * drags and drops all pass through eventFilter. The shared pointer_ and unloaded_ let a conversion
 * run keep its busy pointer and see a closed window.
 */
#include "Form1.h"

#include "AppLog.h"
#include "ApplicationTitleRule.h"
#include "DesignPalette.h"
#include "DesktopFolder.h"
#include "HelpPage.h"
#include "HomePage.h"
#include "ListScrollBarStyle.h"
#include "PlainFrameStyle.h"
#include "ProductIcon.h"
#include "StatusProgressBar.h"
#include "SampleFiles.h"
#include "Skin.h"
#include "Twips.h"

#include "convert/run/ConversionRun.h"
#include "convert/common/WordService.h"

#include "filelist/AddFiles.h"
#include "filelist/AddFolder.h"
#include "filelist/DropFiles.h"
#include "filelist/EventYield.h"
#include "filelist/FileListView.h"
#include "filelist/ListInteractions.h"
#include "support/ApplicationError.h"
#include "support/ApplicationTitle.h"
#include "support/FileUtils.h"
#include "support/FolderBrowser.h"
#include "support/GuardedSteps.h"
#include "support/PathUtils.h"
#include "support/PointerFile.h"
#include "support/SettingsStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleFactory>

namespace qm {

// Settings keys: Text1 holds the destination folder, Option1 and Option2 the save choice, and
// LastFolderDot the folder browser's starting point.
const QString Form1::kText1Key = QStringLiteral("Text1");
const QString Form1::kOption1Key = QStringLiteral("Option1");
const QString Form1::kOption2Key = QStringLiteral("Option2");
const QString Form1::kLastFolderDotKey = QStringLiteral("LastFolderDot");

namespace {
const QString kListToolTip = QStringLiteral(
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
    "of window to reveal full names.");
const QString kBrowsePrompt = QStringLiteral("Please select folder:");
const QString kHandPointerFile = QStringLiteral("HAND-M.CUR");
const QString kDragPointerFile = QStringLiteral("drag.ico");


// Bold Arial at fractional point sizes: 9 for the window, 11.25 for the buttons.
QFont designFont(qreal points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// Sets an option button's value as the user would see it: True selects it (and
// deselects the other one of its frame), False deselects it, even when that
// leaves no option of the frame selected.
void setOptionValue(QRadioButton* option, bool value)
{
    if (value) {
        option->setChecked(true);
    } else if (option->isChecked()) {
        // A checked auto-exclusive radio button ignores setChecked(false), so exclusivity is
        // turned off for the moment. This lets a saved False stand even when it leaves both
        // options unchecked.
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
}

// What the conversion run reads of the destination controls.
class DestinationControls : public OutputDestination {
public:
    // Holds raw pointers to widgets the form owns. It lives on the stack only for one
    // PushButton2_Click, and the run reads the controls as they are at that moment.
    DestinationControls(QRadioButton* option1, QRadioButton* option2, QLineEdit* text1)
        : option1_(option1), option2_(option2), text1_(text1)
    {
    }
    bool Option1Selected() const override { return option1_->isChecked(); }
    bool Option2Selected() const override { return option2_->isChecked(); }
    QString FolderText() const override { return text1_->text(); }

private:
    QRadioButton* option1_;
    QRadioButton* option2_;
    QLineEdit* text1_;
};

class ProgressBarDisplay : public ProgressDisplay {
public:
    explicit ProgressBarDisplay(StatusProgressBar* bar) : bar_(bar) {}
    // Clamps, then rounds: 42.6 shows 43, 130 shows 100, -5 shows 0.
    void setPosition(double percent) override { bar_->setValue(qRound(qBound(0.0, percent, 100.0))); }
    void setText(const QString& text) override { bar_->setStatus(text); }

private:
    StatusProgressBar* bar_;
};

// Creates W as a child of container, so Qt's parent ownership deletes it. It is placed at absolute
// pixel geometry with no layout.
template <class W>
W* place(QWidget* container, const char* name, QRect geometry)
{
    auto* widget = new W(container);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}
} // namespace

Form1::Form1(Form1Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), pointer_(this)
{
    // buildDesign must come first, because ListReorder keeps a reference to ListView1. The drag
    // pointer path is programFolder, a separator, then drag.ico.
    buildDesign();
    reorder_ = std::make_unique<ListReorder>(
        *ListView1, pointer_, services_.programFolder + kSeparator + kDragPointerFile);

    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
    connect(PushButton6, &QPushButton::clicked, this, [this] { PushButton6_Click(); });
    connect(PushButton7, &QPushButton::clicked, this, [this] { PushButton7_Click(); });
    connect(PushButton9, &QPushButton::clicked, this, [this] { PushButton9_Click(); });
    // toggled fires for the button turned off as well; reacting only to on gives one save per
    // switch. Form_Load's setOptionValue calls also land here and write the values back.
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option1_Click();
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option2_Click();
    });
    // textChanged also fires on setText, so the loaded default in Form_Load and the folder picked
    // by PushButton9 are both saved through Text1_Change.
    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    // The viewport filter passes presses on, so reorder_ receives MouseDown before the list
    // reports this item click.
    connect(ListView1, &QTreeWidget::itemPressed, this, [this] { reorder_->ItemClick(); });

    // Keys that change no caption: Ctrl+O adds files as "Add EML File(s)" does,
    // Ctrl+Q and Ctrl+W close the window as its close box does, F1 opens the help page.
    const auto shortcut = [this](QKeySequence keys, auto action) {
        // Each QShortcut is parented to the form and lives as long as the window does.
        connect(new QShortcut(keys, this), &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { PushButton1_Click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
    shortcut(QKeySequence(Qt::Key_F1), [this] { openHelpPage(); });
}

void Form1::openHelpPage()
{
    const QUrl page = HelpPageUrl(services_.programFolder);
    // An empty URL means there is no help page; nothing opens either when openUrl is unset.
    if (!page.isEmpty() && services_.openUrl)
        services_.openUrl(page);
}

Form1::~Form1() = default;

FileList& Form1::fileList() { return *ListView1; }

void Form1::buildDesign()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    // The fixed size keeps every absolute twip rectangle below valid, since no layout moves them.
    setFixedSize(Twips(8040), Twips(6675));
    setFont(designFont(9));
    // The list, the text box, the progress bar and the buttons keep the design's
    // colours also when a skin gives the window the desktop's.
    const QPalette design = DesignPalette(QApplication::palette());
    setPalette(design);
    setAutoFillBackground(true);
    setMouseTracking(true);

    ListView1 = place<FileListView>(this, "ListView1", TwipsRect(120, 120, 7800, 2535));
    ListView1->setPalette(design);
    // The list stays at zero columns until Form_Load step 112 adds the "EML File(s)" column.
    ListView1->setColumnCount(0); // start-up adds the one column
    ListView1->setToolTip(kListToolTip);
    // The style wraps a new instance of the current style. setStyle does not take ownership, so
    // the form is made its parent. One instance serves both scroll bars.
    auto* scrollBarStyle = new ListScrollBarStyle(QStyleFactory::create(style()->name()));
    scrollBarStyle->setParent(this);
    ListView1->verticalScrollBar()->setStyle(scrollBarStyle);
    ListView1->horizontalScrollBar()->setStyle(scrollBarStyle);
    ProgressBar1 = place<StatusProgressBar>(this, "ProgressBar1", TwipsRect(120, 6150, 7800, 405));
    ProgressBar1->setPalette(design);
    ProgressBar1->setAccessibleName(QStringLiteral("Progress"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setStatus(QStringLiteral("Progress Bar"));

    const QFont buttonFont = designFont(11.25);
    // Each button gets a white face over the design palette. autoDefault is off, so Enter in the
    // text box presses no button.
    auto button = [&](QWidget* container, const char* name, const char* caption, QRect r) {
        auto* b = place<QPushButton>(container, name, r);
        b->setText(QLatin1String(caption));
        b->setFont(buttonFont);
        b->setAutoDefault(false);
        QPalette face = design;
        face.setColor(QPalette::Button, Qt::white);
        b->setPalette(face);
        return b;
    };
    PushButton1 = button(this, "PushButton1", "Add EML File(s)", TwipsRect(120, 2750, 3840, 405));
    PushButton4 = button(this, "PushButton4", "Add All EML File(s) In Folder",
                         TwipsRect(4080, 2750, 3840, 405));
    PushButton2 = button(this, "PushButton2", "Start Converting", TwipsRect(120, 5630, 7800, 405));
    PushButton6 = button(this, "PushButton6", "Clear List", TwipsRect(120, 3260, 3840, 405));
    PushButton7 = button(this, "PushButton7", "Load Sample/Example Files",
                         TwipsRect(4080, 3260, 3840, 405));

    Frame1 = place<QGroupBox>(this, "Frame1", TwipsRect(120, 3690, 7800, 1815));
    Frame1->setTitle(QStringLiteral("Save Option"));
    Frame3 = place<QGroupBox>(Frame1, "Frame3", TwipsRect(480, 510, 6840, 810));
    // One PlainFrameStyle is shared by both frames and owned by the form, like the scroll bar
    // style.
    auto* frameStyle = new PlainFrameStyle(QStyleFactory::create(style()->name()));
    frameStyle->setParent(this);
    Frame1->setStyle(frameStyle);
    Frame3->setStyle(frameStyle);
    Text1 = place<QLineEdit>(Frame3, "Text1", TwipsRect(240, 300, 5670, 345));
    Text1->setPalette(design);
    PushButton9 = button(Frame3, "PushButton9", "...", TwipsRect(6000, 300, 600, 345));
    Option1 = place<QRadioButton>(Frame1, "Option1", TwipsRect(240, 300, 3615, 255));
    Option1->setText(QStringLiteral("Save results to this folder:"));
    Option2 = place<QRadioButton>(Frame1, "Option2", TwipsRect(240, 1410, 3615, 255));
    Option2->setText(QStringLiteral("Save results in folder of original file"));
    Option1->setChecked(true);
    CommonDialog1.MaxFileSize = kAddFilesMaxFileSize;

    // Names for screen readers; nobody sees them, and no caption changes.
    ListView1->setAccessibleName(QStringLiteral("Files to convert"));
    ListView1->setAccessibleDescription(
        QStringLiteral("Delete removes the selected file. Files and folders dropped here are added."));
    Frame3->setAccessibleName(QStringLiteral("Chosen folder"));
    Text1->setAccessibleName(QStringLiteral("Folder for results"));
    Text1->setAccessibleDescription(
        QStringLiteral("Where the results go while \"Save results to this folder:\" is selected"));
    PushButton9->setAccessibleName(QStringLiteral("Choose the folder for results"));

    QWidget* tabOrder[] = {ListView1, ProgressBar1, PushButton1, PushButton4, PushButton2,
                           PushButton6, PushButton7, Frame1, Frame3, Text1, PushButton9,
                           Option1, Option2};
    // Chains neighbours pairwise; i + 1 < size stops before pairing the last entry with one past
    // the end.
    for (size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    // Pointer moves: the buttons, the frames and the list report them; the option
    // buttons, the text box and the progress bar neither report nor pass them on.
    for (QPushButton* b : {PushButton1, PushButton2, PushButton4, PushButton6, PushButton7,
                           PushButton9}) {
        // Tracking delivers moves without a pressed button. WA_NoMousePropagation keeps them from
        // reaching Form1::mouseMoveEvent, which would reset the pointer to the default;
        // eventFilter sets the hand instead.
        b->setMouseTracking(true);
        b->setAttribute(Qt::WA_NoMousePropagation);
        b->installEventFilter(this);
    }
    for (QGroupBox* frame : {Frame1, Frame3}) {
        frame->setMouseTracking(true);
        frame->setAttribute(Qt::WA_NoMousePropagation);
        frame->installEventFilter(this);
    }
    // These controls do not pass moves on to the form, so the pointer keeps whatever shape it had
    // when it entered them.
    for (QWidget* quiet : std::initializer_list<QWidget*>{Option1, Option2, Text1, ProgressBar1})
        quiet->setAttribute(Qt::WA_NoMousePropagation);
    ListView1->setAttribute(Qt::WA_NoMousePropagation);
    // Mouse and drag events arrive at the viewport, not the tree widget. The filter on ListView1
    // itself catches only the Delete key.
    ListView1->viewport()->setMouseTracking(true);
    ListView1->viewport()->installEventFilter(this);
    ListView1->installEventFilter(this);
}

// ---- start-up --------------------------------------------------------------

void Form1::Form_Load()
{
    GuardedSteps op(services_.boxes, QString::fromUtf16(location::Form_Load));
    const QString handFile = services_.programFolder + kSeparator + kHandPointerFile;

    op.step(100, [&] { ApplySkin(*this, services_.programFolder); });
    // The hand pointer is optional: without the file the buttons keep the default pointer. A file
    // that does not load raises InvalidPicture inside step 104.
    if (op.test(102, [&] { return FileExists(handFile); })) {
        op.step(104, [&] {
            const auto hand = LoadPointerFile(handFile);
            if (!hand)
                qm::raise(Failure{err::InvalidPicture, QStringLiteral("Invalid picture")});
            pointer_.setMouseIcon(*hand);
        });
    }
    op.step(106, [&] {
        // The home page is visited only when a random source is injected; its value is passed on
        // to decide the visit.
        if (services_.random)
            VisitHomePageSometimes(services_.random(), HelpPageUrl(services_.programFolder), services_.openUrl);
    });
    bool recordMissing = true; // a failing read goes on with taking the record
    op.step(108, [&] {
        recordMissing = services_.settings.read(QString::fromUtf16(kSnapshotKey), QString()).isEmpty();
    });
    // The snapshot is taken only when the record key reads empty. A read that fails leaves
    // recordMissing true, so the snapshot is still taken.
    if (recordMissing)
        op.step(108, [&] { TakeSampleSnapshot(sampleServices()); });
    op.step(110, [&] {
        setWindowTitle(QString::fromUtf16(kProductName));
        setWindowIcon(ProductIcon());
        SetApplicationTitle();
    });
    op.step(112, [&] {
        ListView1->setColumnCount(1);
        ListView1->setHeaderLabels({QStringLiteral("EML File(s)")});
        // With stretch off, the column keeps its 7000-twip width instead of filling the list.
        // Longer names then need the header line dragged, as the tooltip says.
        ListView1->header()->setStretchLastSection(false);
    });
    op.step(114, [&] { ListView1->setColumnWidth(0, Twips(7000)); });
    op.step(116, [&] {
        const QString desktop = GetDesktopFolder();
        // When nothing is saved, the desktop folder with its trailing separator is the default.
        // This setText triggers Text1_Change, which writes it back.
        Text1->setText(services_.settings.read(kText1Key, desktop));
    });
    op.step(118, [&] {
        // Defaults "1" and "0" make a first run save to the chosen folder.
        setOptionValue(Option1, services_.settings.readBoolean(kOption1Key, QStringLiteral("1")));
    });
    op.step(120, [&] {
        setOptionValue(Option2, services_.settings.readBoolean(kOption2Key, QStringLiteral("0")));
    });
    // Frame3 (the folder box and its browse button) is enabled exactly when Option1 is checked,
    // the same rule saveOptions keeps.
    if (op.test(122, [&] { return Option1->isChecked(); }))
        op.step(124, [&] { Frame3->setEnabled(true); });
    else
        op.step(126, [&] { Frame3->setEnabled(false); });
    op.step(128, [&] {
        // WordStartupCheck is given Form_Unload as its way to end the program.
        WordStartupCheck(services_.registry, services_.boxes, [this] { Form_Unload(); });
    });
}

void Form1::OpenFiles(const QStringList& arguments, const QString& currentFolder)
{
    // Command-line paths, resolved against currentFolder, go through the same DropFiles path as
    // files dropped on the list.
    DropFiles(CommandLinePaths(arguments, currentFolder), *ListView1, services_.boxes);
}

void Form1::Form_Unload()
{
    // The flag is set before endProgram, so a conversion run checking it through its context sees
    // the window as gone.
    unloaded_ = true;
    if (services_.endProgram)
        services_.endProgram();
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Closing is always accepted, with no prompt, even during a conversion.
    event->accept();
    Form_Unload();
}

void Form1::yield()
{
    // An injected yield replaces the event loop pump when one is given.
    if (services_.yield)
        services_.yield();
    else
        QCoreApplication::processEvents();
}

SampleServices Form1::sampleServices()
{
    // Each call builds a new SampleServices holding a new EventYield.
    return SampleServices{services_.settings, services_.programFolder, EventYield(),
                          services_.openUrl};
}

// ---- buttons -------------------------------------------------------------------

void Form1::PushButton1_Click()
{
    AddFilesContext context{*ListView1, services_.fileDialogs, CommonDialog1, services_.boxes,
                            this};
    qm::PushButton1_Click(context);
}

void Form1::PushButton2_Click()
{
    // The destination and progress adapters live only for this call and read or drive the widgets
    // directly. conversionBusy_ is the form's own flag, passed to the run.
    DestinationControls destination(Option1, Option2, Text1);
    ProgressBarDisplay progress(ProgressBar1);
    ConversionRunContext context{*ListView1,
                                 destination,
                                 progress,
                                 pointer_,
                                 services_.boxes,
                                 services_.registry,
                                 services_.temporaryFolder,
                                 [this] { yield(); },
                                 [this] { return unloaded_; },
                                 conversionBusy_,
                                 services_.archiveReaderProgram};
    qm::PushButton2_Click(context);
}

void Form1::PushButton4_Click()
{
    AddFolderContext context{*ListView1, services_.boxes, services_.inputBoxes,
                             services_.folderBrowser, services_.settings, pointer_, this};
    qm::PushButton4_Click(context);
}

void Form1::PushButton6_Click() { qm::PushButton6_Click(*ListView1, pointer_, services_.boxes); }

void Form1::PushButton7_Click()
{
    GuardedSteps op(services_.boxes, QString::fromUtf16(location::PushButton7_Click));
    op.step(100, [&] { LoadSampleFiles(*ListView1, services_.boxes, sampleServices()); });
}

void Form1::PushButton9_Click()
{
    GuardedSteps op(services_.boxes, QString::fromUtf16(location::PushButton9_Click));
    QString folder;
    op.step(100, [&] {
        // The member is refreshed from settings before each browse, so the dialog opens at the
        // last folder chosen.
        lastFolderDot_ = services_.settings.read(kLastFolderDotKey, QString());
        folder = services_.folderBrowser.BrowseForFolder(this, kBrowsePrompt, lastFolderDot_);
    });
    bool cancelled = false;
    // An empty result means the dialog was cancelled; Text1 keeps its text.
    op.step(102, [&] { cancelled = folder.isEmpty(); });
    if (cancelled)
        return;
    // The chosen folder is saved before the test. Text1 always ends with one separator: "/home/u"
    // becomes "/home/u/", and "/home/u/" stays as it is.
    const bool noSeparator = op.test(104, [&] {
        lastFolderDot_ = folder;
        services_.settings.write(kLastFolderDotKey, folder);
        return !folder.endsWith(kSeparator);
    });
    if (noSeparator)
        op.step(106, [&] { Text1->setText(folder + kSeparator); });
    else
        op.step(108, [&] { Text1->setText(folder); });
}

// ---- destination ---------------------------------------------------------------

void Form1::Option1_Click() { saveOptions(); }

void Form1::Option2_Click() { saveOptions(); }

void Form1::saveOptions()
{
    // A setting that cannot be written leaves the choice as the user made it.
    try {
        // Both options are written on every switch, each in its own try, so one failed write does
        // not stop the other.
        services_.settings.write(kOption1Key, BooleanText(Option1->isChecked()));
    } catch (const Failure& failure) {
        qCDebug(lcApp) << "The setting of Option1 was not saved:" << failure.description;
    }
    try {
        services_.settings.write(kOption2Key, BooleanText(Option2->isChecked()));
    } catch (const Failure& failure) {
        qCDebug(lcApp) << "The setting of Option2 was not saved:" << failure.description;
    }
    // Runs even after failed writes, so Frame3 always follows what is on screen.
    Frame3->setEnabled(Option1->isChecked());
}

void Form1::Text1_Change()
{
    try {
        services_.settings.write(kText1Key, Text1->text());
    } catch (const Failure& failure) {
        qCDebug(lcApp) << "The text of Text1 was not saved:" << failure.description;
    }
}

// ---- the list ----------------------------------------------------------------

void Form1::ListView1_KeyDown(int key)
{
    // Only Delete acts; the filter passes no other key here.
    if (key == Qt::Key_Delete)
        RemoveSelectedEntry(*ListView1, pointer_);
}

void Form1::ListView1_DblClick() { RemoveSelectedEntry(*ListView1, pointer_); }

void Form1::ListView1_MouseMove(QPoint viewportPoint)
{
    pointerOverSurface();
    reorder_->MouseMove(viewportPoint);
}

bool Form1::listViewportEvent(QEvent* event)
{
    // Returning true consumes the event before the list sees it; false lets the list handle it as
    // usual.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        reorder_->MouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false; // the list selects the entry, then reports the item click
    case QEvent::MouseMove:
        ListView1_MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Moves are consumed, so the list itself never receives them.
        return true;
    case QEvent::MouseButtonRelease:
        reorder_->MouseUp();
        return false;
    case QEvent::MouseButtonDblClick:
        ListView1_DblClick();
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Only drags that carry files are accepted; ignoring the others keeps their drop from
        // reaching the list.
        if (DragCarriesFiles(drag->mimeData()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        DropFiles(DroppedPaths(drop->mimeData()), *ListView1, services_.boxes);
        // The drop is accepted whatever DropFiles did with the paths.
        drop->acceptProposedAction();
        return true;
    }
    default: return false;
    }
}

// ---- pointer moves ---------------------------------------------------------------

void Form1::pointerOverButton()
{
    // A busy pointer set by a running job takes precedence over hover shapes. Custom is the hand
    // loaded in Form_Load.
    if (!pointer_.isBusy())
        pointer_.setMousePointer(PointerValue::Custom);
}

void Form1::pointerOverSurface()
{
    if (!pointer_.isBusy())
        pointer_.setMousePointer(PointerValue::Default);
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    // Over the bare form, the pointer returns to the default, unless a job has it busy.
    pointerOverSurface(); // Form_MouseMove
    QWidget::mouseMoveEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    // Checked in order: the viewport's events first, then Delete on the list, then only mouse
    // moves from the buttons and frames.
    if (watched == ListView1->viewport())
        return listViewportEvent(event);
    if (watched == ListView1) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            ListView1_KeyDown(Qt::Key_Delete);
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::MouseMove)
        return false;
    if (watched == Frame1 || watched == Frame3)
        pointerOverSurface(); // Frame1_MouseMove, Frame3_MouseMove
    else
        pointerOverButton(); // PushButton1_MouseMove ... PushButton9_MouseMove
    // Returning false lets the buttons and frames still handle the move themselves.
    return false;
}

} // namespace qm
