#pragma once
// The main window: the file list, the buttons that fill and empty it, the output
// destination and the progress bar. Controls keep their design names as object
// names. Every dialog goes through the services the window is given.

#include "engine/automation/ClassRegistry.h"
#include "support/FileDialogs.h"
#include "support/QtWindowPointer.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace qm {

class FileList;
class FileListView;
class FolderBrowser;
class InputBoxes;
class ListReorder;
class MessageBoxes;
class SettingsStore;
class StatusProgressBar;
struct SampleServices;

struct Form1Services {
    MessageBoxes& boxes;
    FileDialogs& fileDialogs;
    FolderBrowser& folderBrowser;
    InputBoxes& inputBoxes;
    SettingsStore& settings;
    const automation::ClassRegistry& registry; // the document service ("Word.Application")
    QString programFolder;   // HAND-M.CUR, drag.ico, x/o.cjs and Samples/ are looked for here
    QString temporaryFolder; // where the run puts the temporary copies of messages
    std::function<void(const QUrl&)> openUrl; // the desktop's default action (browser, file manager)
    std::function<double()> random;           // uniform in [0, 1)
    std::function<void()> endProgram;         // ends the program at once
    std::function<void()> yield;              // processes pending window events
    QString archiveReaderProgram = {};        // reads Outlook archives in processes of its own; empty: in this one
};

class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(Form1Services services, QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up, run once before the window is first shown. When the document
    // service cannot be started, the program ends and ended() is true.
    void Form_Load();
    bool ended() const { return unloaded_; }

    // The files the program is started with (a file manager's "Open with"),
    // appended after start-up exactly as a drop of them on the list would be.
    // Relative ones are taken from currentFolder.
    void OpenFiles(const QStringList& arguments, const QString& currentFolder);

    // Closing the window ends the program at once, also during a run.
    void Form_Unload();
    bool ConversionBusy() const { return conversionBusy_; }

    FileList& fileList();
    WindowPointer& windowPointer() { return pointer_; }

    // The setting keys the window writes and reads.
    static const QString kText1Key;
    static const QString kOption1Key;
    static const QString kOption2Key;
    static const QString kLastFolderDotKey;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildDesign();

    // Handlers, named after the control and the event.
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton4_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void PushButton9_Click();
    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    void ListView1_KeyDown(int key);
    void ListView1_DblClick();
    void ListView1_MouseMove(QPoint viewportPoint);

    // The hover scheme: buttons show the custom pointer, surfaces the default one,
    // neither while the hourglass shows.
    void pointerOverButton();
    void pointerOverSurface();
    void saveOptions();
    void openHelpPage(); // F1: the help page, when there is one
    void yield();
    SampleServices sampleServices();
    bool listViewportEvent(QEvent* event);

    Form1Services services_;
    QtWindowPointer pointer_;
    OpenFileDialog CommonDialog1;
    QString lastFolderDot_; // the last chosen output folder
    bool conversionBusy_ = false; // a conversion run is going on
    bool unloaded_ = false;       // the program has ended

    FileListView* ListView1 = nullptr;
    StatusProgressBar* ProgressBar1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton6 = nullptr;
    QPushButton* PushButton7 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* PushButton9 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;

    std::unique_ptr<ListReorder> reorder_;
};

} // namespace qm
