#pragma once
// A real main window built offscreen, with scripted dialogs, a settings store in
// a temporary folder and a program folder of its own.

#include "app/Form1.h"
#include "engine/automation/EngineApplication.h"
#include "filelist/FileListView.h"
#include "support/PointerFile.h"
#include "support/SettingsStore.h"
#include "tests/common/RecordingMessageBoxes.h"
#include "tests/common/ScriptedFileDialogs.h"
#include "tests/common/ScriptedFolderBrowser.h"
#include "tests/common/ScriptedInputBoxes.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace qm::test {

class FormFixture {
public:
    explicit FormFixture(bool withPointerFiles = true)
    {
        programFolder = dir.filePath(QStringLiteral("program"));
        QDir().mkpath(programFolder);
        if (withPointerFiles) {
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::darkBlue);
            writeFile(programFolder + QStringLiteral("/HAND-M.CUR"), CursorFileBytes(image, {3, 4}));
            writeFile(programFolder + QStringLiteral("/drag.ico"), IconFileBytes(image));
        }
        settingsPath = dir.filePath(QStringLiteral("settings.ini"));
        settings = std::make_unique<SettingsStore>(settingsPath);
        temporaryFolder = dir.filePath(QStringLiteral("tmp"));
        QDir().mkpath(temporaryFolder);
        automation::RegisterEngine(registry,
                                   automation::RunningTable::forFolder(dir.filePath(QStringLiteral("running"))));
    }

    Form1Services services()
    {
        return Form1Services{boxesInUse ? *boxesInUse : boxes,
                             fileDialogs,
                             browser,
                             input,
                             *settings,
                             registry,
                             programFolder,
                             temporaryFolder,
                             [this](const QUrl& url) { opened << url; },
                             [this] { return randomValue; },
                             [this] { ++programEnds; },
                             [this] {
                                 ++yields;
                                 if (onYield)
                                     onYield(yields);
                                 QCoreApplication::processEvents();
                             },
                             archiveReaderProgram};
    }

    // Builds the window, runs its start-up when asked, and shows it.
    Form1& open(bool load = true)
    {
        form = std::make_unique<Form1>(services());
        if (load)
            form->Form_Load();
        if (form->ended())
            return *form; // start-up ended the program: the window is never shown
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qFatal("window not exposed");
        return *form;
    }

    template <class W>
    W* control(const char* name) const
    {
        auto* w = form->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

    FileListView* list() const { return control<FileListView>("ListView1"); }

    void fillList(const QStringList& texts)
    {
        for (const QString& t : texts)
            list()->Append(t);
    }

    QString setting(const QString& key) const { return settings->read(key, QStringLiteral("<absent>")); }

    // Mouse events as the window system delivers them.
    static void mouse(QWidget* w, QEvent::Type type, QPoint pos,
                      Qt::MouseButton button = Qt::NoButton, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void moveOver(QWidget* w) { mouse(w, QEvent::MouseMove, w->rect().center()); }

    void click(const char* button) const
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }

    // Press on the entry at position `from`, move over each position of `over`
    // with the button held, then release: the list's own reordering.
    void drag(int from, const QList<int>& over) const
    {
        QWidget* viewport = list()->viewport();
        mouse(viewport, QEvent::MouseButtonPress, row(from), Qt::LeftButton, Qt::LeftButton);
        for (int position : over)
            mouse(viewport, QEvent::MouseMove, row(position), Qt::NoButton, Qt::LeftButton);
        mouse(viewport, QEvent::MouseButtonRelease, row(over.isEmpty() ? from : over.last()),
              Qt::LeftButton, Qt::NoButton);
    }

    // The middle of the row at position (1-based) in the list's viewport.
    QPoint row(int position) const
    {
        return list()->visualItemRect(list()->topLevelItem(position - 1)).center();
    }

    QTemporaryDir dir;
    QString programFolder;
    QString settingsPath;
    RecordingMessageBoxes boxes;
    MessageBoxes* boxesInUse = nullptr; // other boxes than `boxes`, such as the real ones
    ScriptedFileDialogs fileDialogs;
    ScriptedFolderBrowser browser;
    ScriptedInputBoxes input;
    std::unique_ptr<SettingsStore> settings;
    QString temporaryFolder;
    QString archiveReaderProgram;       // empty: archives are read in the test's own process
    automation::ClassRegistry registry; // the real engine unless a test puts a double there
    QList<QUrl> opened;                 // what the desktop was asked to open
    double randomValue = 0.5;           // the home-page draw: 0.06 opens the page
    int programEnds = 0;
    int yields = 0;
    std::function<void(int)> onYield;   // runs at every yield of the window, with its count
    std::unique_ptr<Form1> form;
};

} // namespace qm::test
