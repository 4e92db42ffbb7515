// Scans a generated tree of 100,000 files in 10,000 folders through the
// "Add All EML File(s) In Folder" button and prints the files added per second
// and the longest time the window went without processing events.
//
//   bench_addfolder [files-per-folder]     (QT_QPA_PLATFORM defaults to offscreen)

#include "filelist/AddFolder.h"
#include "filelist/DropFiles.h"
#include "filelist/FileList.h"
#include "support/SettingsStore.h"
#include "support/WindowPointer.h"
#include "tests/common/RecordingMessageBoxes.h"
#include "tests/common/ScriptedFolderBrowser.h"
#include "tests/common/ScriptedInputBoxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

using namespace qm;

namespace {

// root, 9 folders below it, 10 below each of those, 110 below each of those:
// 1 + 9 + 90 + 9900 = 10,000 folders.
int buildTree(const QByteArray& root, int filesPerFolder)
{
    // The count goes up once per fill call rather than being computed. main multiplies it by
    // filesPerFolder for the file total, so with the default 10 files per folder the 10,000
    // folders give 100,000 files.
    int folders = 0;
    const auto fill = [&](const QByteArray& dir) {
        ++folders;
        for (int f = 0; f < filesPerFolder; ++f) {
            const QByteArray name = dir + "/message" + QByteArray::number(f) + ".eml";
            // Each file is created empty, because nothing is written to it, so building the tree
            // costs only directory entries. A failed open is skipped without a message, and that
            // file is then simply absent.
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    };
    // The root gets files of its own before its sub-folders are made, which is why it counts as
    // one of the 10,000 folders.
    fill(root);
    for (int a = 0; a < 9; ++a) {
        const QByteArray da = root + "/level1-" + QByteArray::number(a);
        ::mkdir(da.constData(), 0755);
        fill(da);
        for (int b = 0; b < 10; ++b) {
            const QByteArray db = da + "/level2-" + QByteArray::number(b);
            ::mkdir(db.constData(), 0755);
            fill(db);
            for (int c = 0; c < 110; ++c) {
                const QByteArray dc = db + "/level3-" + QByteArray::number(c);
                ::mkdir(dc.constData(), 0755);
                fill(dc);
            }
        }
    }
    return folders;
}

// Times the gaps between two passes of the event loop. A posted event is delivered
// on every pass; its receiver notes the time and posts the next one.
class GapMeter : public QObject {
public:
    // The first User event is posted at construction. From then on, event() posts the next one on
    // each delivery, so one event stays queued for as long as the loop runs, across every start()
    // call.
    GapMeter() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    void start()
    {
        // Starting the clock here also makes it valid. Until then event() records nothing, so
        // passes that happen before the first timed section never count.
        clock_.start();
        last_ = 0;
        longest_ = 0;
        lastCpu_ = threadCpuNs();
        longestCpu_ = 0;
        passes_ = 0;
    }
    // Called from event() on each pass, and by main right after the timed call returns. The second
    // call counts the stretch from the last pass inside the call to its return.
    void mark()
    {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        // Wall and CPU maxima are tracked apart and may come from different gaps. For example, a
        // 40 ms wall gap with only 5 ms of own CPU means the thread mostly waited or was
        // descheduled.
        longest_ = std::max(longest_, now - last_);
        longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
        last_ = now;
        lastCpu_ = cpu;
        ++passes_;
    }
    // Wall-clock time: what the user sees, including time the machine gave to
    // other processes.
    double longestMs() const { return longest_ / 1e6; }
    // Time this thread actually ran between two passes: the program's own share.
    double longestCpuMs() const { return longestCpu_ / 1e6; }
    int passes() const { return passes_; }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // clock_ stays invalid until start(), so passes before the first measured call only keep
        // the chain of posted events going.
        if (clock_.isValid())
            mark();
        // Reposting from inside the handler means the next event is delivered only on a later pass
        // of the event loop, not during this one.
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }

private:
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 lastCpu_ = 0;
    qint64 longestCpu_ = 0;
    int passes_ = 0;

    static qint64 threadCpuNs()
    {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        // CLOCK_THREAD_CPUTIME_ID counts CPU time of the calling thread only, converted here to
        // nanoseconds. For example, 2 s and 500 ns give 2,000,000,500.
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
};

void report(const char* what, int files, qint64 nanoseconds, const GapMeter& gaps)
{
    // The rate is files divided by seconds. For example, 100,000 files in 4 s print as 25000
    // files/s.
    const double seconds = nanoseconds / 1e9;
    std::printf("%-26s %6d files in %.3f s = %7.0f files/s; longest gap between event "
                "passes %.1f ms wall, %.1f ms own CPU (%d passes)\n",
                what, files, seconds, files / seconds, gaps.longestMs(), gaps.longestCpuMs(),
                gaps.passes());
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is set only when the variable is unset, so a platform chosen in the environment
    // wins. It must be set before QApplication is constructed, because that is when it is read.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for a non-numeric argument, and that value and any negative one are raised to 1
    // file per folder.
    const int filesPerFolder = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    QElapsedTimer build;
    build.start();
    // encodeName turns the path into the local 8-bit form that the POSIX open and mkdir calls in
    // buildTree take.
    const int folders = buildTree(QFile::encodeName(dir.path()), filesPerFolder);
    std::printf("tree: %d folders, %d files, generated in %.1f s (not counted)\n", folders,
                folders * filesPerFolder, build.nsecsElapsed() / 1e9);

    // The settings folder, the window and the meter are made once and shared by both rounds. The
    // file list, the scripted dialogs and the SettingsStore object are made fresh in each round,
    // so round two opens the same settings.ini that round one used.
    QTemporaryDir settingsDir;
    QWidget window;
    GapMeter gaps;

    for (int round = 1; round <= 2; ++round) {
        SettingsStore settings(settingsDir.filePath(QStringLiteral("settings.ini")));
        MemoryFileList list;
        test::RecordingMessageBoxes boxes;
        test::ScriptedInputBoxes input;
        test::ScriptedFolderBrowser browser;
        PlainWindowPointer pointer;
        // The scripted answers feed "eml" to the input prompt and the tree's root to the folder
        // browser, so the click runs through without anyone answering dialogs.
        input.answers = QStringList{QStringLiteral("eml")};
        browser.answers = QStringList{dir.path()};
        AddFolderContext context{list, boxes, input, browser, settings, pointer, &window};

        QElapsedTimer clock;
        gaps.start();
        clock.start();
        // The meter gets its events only when code inside this call processes events. Its longest
        // gap is therefore the longest time the window went unserviced during the scan.
        PushButton4_Click(context);
        const qint64 elapsed = clock.nsecsElapsed();
        // This closing mark counts the time between the last event pass and the return of the
        // call.
        gaps.mark();
        report(round == 1 ? "add folder (first run)" : "add folder (second run)", list.Count(),
               elapsed, gaps);
        // Every message box recorded during the round is printed as a count of failure reports.
        if (!boxes.shown.isEmpty())
            std::printf("  %lld failure reports\n", static_cast<long long>(boxes.shown.size()));
    }

    {
        MemoryFileList list;
        test::RecordingMessageBoxes boxes;
        QElapsedTimer clock;
        gaps.start();
        clock.start();
        // The drop is timed the same way for comparison. It needs no dialogs, because it is given
        // the root path directly.
        DropFiles(QStringList{dir.path()}, list, boxes);
        const qint64 elapsed = clock.nsecsElapsed();
        gaps.mark();
        report("drop of the folder", list.Count(), elapsed, gaps);
    }
    return 0;
}
