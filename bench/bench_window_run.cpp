// Drives the real main window, offscreen, through "Start Converting" over the
// shared corpus repeated to a number of entries, with the real engine, and prints
// messages per second, the longest time the window went without processing
// events (and the message being converted then), and peak memory.
//
//   bench_window_run [entries] [corpus-folder]     (QT_QPA_PLATFORM defaults to offscreen)
//
// Run it with 1,000 and with 10,000 entries: memory must not grow with the count.

#include "app/Form1.h"
#include "engine/automation/EngineApplication.h"
#include "filelist/FileList.h"
#include "support/SettingsStore.h"
#include "tests/common/RecordingMessageBoxes.h"
#include "tests/common/ScriptedFileDialogs.h"
#include "tests/common/ScriptedFolderBrowser.h"
#include "tests/common/ScriptedInputBoxes.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace qm;

namespace {

double cpuSeconds()
{
    timespec t{};
    // CLOCK_PROCESS_CPUTIME_ID sums every thread of the process, which gives the per-CPU-second
    // rate next to the wall-clock one.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a peak in kilobytes on Linux and never falls, so the value read before the run
    // is the peak so far, not the current use.
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every Qt log message is dropped, so none of them interleave with the report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1000;
    const QString corpus = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(QUILL_DEFAULT_CORPUS);

    QStringList messages;
    // The search for *.eml is recursive. Sorting makes the entries repeat in the same order on
    // every run.
    QDirIterator it(corpus, {QStringLiteral("*.eml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        messages << it.next();
    messages.sort();
    // An empty corpus ends the run with exit code 2 before the list is filled, where
    // messages.size() would be the divisor.
    if (messages.isEmpty()) {
        std::fprintf(stderr, "no messages in %s\n", qPrintable(corpus));
        return 2;
    }

    QTemporaryDir work;
    const QString out = work.filePath(QStringLiteral("out"));
    const QString temp = work.filePath(QStringLiteral("tmp"));
    QDir().mkpath(out);
    QDir().mkpath(temp);
    test::RecordingMessageBoxes boxes;
    test::ScriptedFileDialogs fileDialogs;
    test::ScriptedFolderBrowser browser;
    test::ScriptedInputBoxes input;
    SettingsStore settings(work.filePath(QStringLiteral("settings.ini")));
    automation::ClassRegistry registry;
    automation::RegisterEngine(registry, automation::RunningTable::forFolder(work.filePath(QStringLiteral("running"))));

    // Every yield of the run: the time since the previous one, and what was
    // being converted in between.
    QElapsedTimer clock;
    // -1 means no yield has happened yet, so the first yield records no gap.
    qint64 lastYield = -1;
    qint64 worstGap = 0;
    QString worstEntry;
    int gapsOver100 = 0;
    QSet<QString> slowEntries; // what was being converted during those gaps
    QProgressBar* bar = nullptr;
    const auto yield = [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastYield >= 0) {
            const qint64 gap = now - lastYield;
            // 100,000,000 ns is the 100 ms threshold.
            if (gap > 100'000'000) {
                ++gapsOver100;
                // bar stays null until it is found after the form is built, so a slow gap before
                // that is counted without a name.
                if (bar)
                    slowEntries.insert(bar->format());
            }
            if (gap > worstGap) {
                worstGap = gap;
                worstEntry = bar ? bar->format() : QString();
            }
        }
        QCoreApplication::processEvents();
        // The time is read after processEvents, so handling the events does not count toward the
        // next gap, only the work between two yields.
        lastYield = clock.nsecsElapsed();
    };

    // yield is handed to the form as its event-processing hook, which is what lets the gaps be
    // measured during the run.
    Form1 form({boxes, fileDialogs, browser, input, settings, registry, work.filePath(QStringLiteral("program")),
                temp, {}, [] { return 0.5; }, {}, yield});
    form.Form_Load();
    form.show();
    bar = form.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    form.findChild<QRadioButton*>(QStringLiteral("Option1"))->setChecked(true);
    // Option1 is checked and Text1 is set to the output folder before the entries are added.
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(out);
    // Entries cycle through the corpus. For example, 1,000 entries over 300 messages use each
    // message 3 or 4 times.
    for (int i = 0; i < entries; ++i)
        form.fileList().Append(messages[i % messages.size()]);
    // Boxes shown while loading and filling the form are cleared, so only the run's reports are
    // counted.
    boxes.shown.clear();

    const long memoryBefore = peakKilobytes();
    const double cpuBefore = cpuSeconds();
    clock.start();
    // The wall, CPU and memory figures rest on the click returning only when the run has finished.
    form.findChild<QPushButton*>(QStringLiteral("PushButton2"))->click();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;

    int failures = 0;
    for (const QString& text : boxes.texts())
        failures += text != QStringLiteral("Done.");
    std::printf("entries                 %d (%lld distinct messages)\n", entries, qlonglong(messages.size()));
    std::printf("wall time               %.2f s\n", seconds);
    std::printf("messages per second     %.0f (%.0f per CPU-second)\n", entries / seconds, entries / cpu);
    std::printf("longest gap             %.1f ms, during %s\n", double(worstGap) / 1e6, qPrintable(worstEntry));
    QStringList slow(slowEntries.begin(), slowEntries.end());
    slow.sort();
    std::printf("gaps over 100 ms        %d, during: %s\n", gapsOver100, qPrintable(slow.join(QStringLiteral(", "))));
    std::printf("failure reports         %d\n", failures);
    // The peak after the run is compared with the peak before it, so memory growth with the entry
    // count shows as a difference between the two.
    std::printf("peak memory             %.1f MB (%.1f MB before the run)\n", peakKilobytes() / 1024.0,
                memoryBefore / 1024.0);
    return 0;
}
