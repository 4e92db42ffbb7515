// Converts the shared corpus and a set of generated rich messages (tables,
// lists, inline images) along the conversion path, in one process on one core,
// and prints messages per second, median and 95th-percentile milliseconds and
// peak memory; then the overhead of the automation layer alone (create, open,
// save as, quit with a document backend that does nothing).
//
//   convert_bench [corpus-folder] [--generated N] [--rounds R]

#include "convert/batch/BatchWorker.h"
#include "convert/common/OutputNaming.h"
#include "convert/common/WordService.h"
#include "engine/automation/EngineApplication.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

using namespace qm;

namespace {

// A backend whose open returns a document that ignores saveAs, so the timing below covers dispatch
// and bookkeeping with no file reading or writing.
class NoDocumentWork : public automation::DocumentBackend {
public:
    struct Nothing : automation::OpenedDocument {
        void saveAs(const QString&, const engine::OutputFormat&) override {}
    };
    std::unique_ptr<automation::OpenedDocument> open(const QString&, const engine::PageSetup&) override
    {
        return std::make_unique<Nothing>();
    }
};

// A file of the batch converted into the folder, as quillmere-convert converts it.
BatchEntry batchEntry(const QString& file, const QString& folder)
{
    BatchEntry entry;
    entry.input = QFileInfo(file).absoluteFilePath();
    // ResultPath derives the result name from the absolute input and folder with rtf as the
    // extension; format and page stay at BatchEntry's defaults.
    entry.output = ResultPath(entry.input, QFileInfo(folder).absoluteFilePath(), QStringLiteral("rtf"));
    return entry;
}

// Draws a gradient square with an ellipse and encodes it as PNG. The seed only shifts the two
// hues: seed 3 gives 111 and 273, so consecutive messages carry different image bytes.
QByteArray pngImage(int seed, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 200, 230));
    g.setColorAt(1, QColor::fromHsv(seed * 91 % 360, 120, 90));
    p.fillRect(image.rect(), g);
    p.drawEllipse(size / 4, size / 4, size / 2, size / 2);
    // The painter is ended before the image is encoded, so all drawing is finished in it.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A message as a mail program writes it: an HTML body with a table, nested
// lists and two inline images in a multipart/related container.
QByteArray richMessage(int i)
{
    // i goes into the heading, the region number (i mod 7) and the table figures, so no two
    // generated bodies are the same.
    QByteArray html = "<html><head><style>td{padding:2px}</style></head><body>"
                      "<h2>Quarterly figures " + QByteArray::number(i) + "</h2>"
                      "<p>Dear team,<br>please find the <b>figures</b> for <i>region " +
                      QByteArray::number(i % 7) + "</i> below. See <a href=\"https://example.org/r\">the report</a>.</p>"
                      "<table border=\"1\" cellspacing=\"0\"><tr><th>Item</th><th>Q1</th><th>Q2</th><th>Note</th></tr>";
    // Twelve rows of four cells, with figures r*17+i and r*23+i: row 2 of message 5 holds 39 and
    // 51.
    for (int r = 0; r < 12; ++r)
        html += "<tr><td>Item " + QByteArray::number(r) + "</td><td align=right>" + QByteArray::number(r * 17 + i) +
                "</td><td align=right>" + QByteArray::number(r * 23 + i) + "</td><td>stable &amp; on plan</td></tr>";
    html += "</table><ul><li>First point</li><li>Second point<ol><li>detail a</li><li>detail b</li></ol></li>"
            "<li>Third point</li></ul><p><img src=\"cid:chart1\" width=\"96\" height=\"96\"> "
            "<img src=\"cid:logo\" width=\"32\" height=\"32\"></p>";
    // The raw bytes include UTF-8 accented letters and a currency sign, matching the utf-8 charset
    // declared for the HTML part.
    for (int k = 0; k < 6; ++k)
        html += "<p>Paragraph " + QByteArray::number(k) +
                " with some running text that wraps over the line, as letters do; caf\xc3\xa9, na\xc3\xafve, "
                "\xe2\x82\xac 12.50.</p>";
    html += "<p>Regards,<br>Ann</p></body></html>";

    QByteArray m = "From: Ann Example <ann@example.org>\r\nTo: Team <team@example.org>\r\n"
                   "Subject: Figures " + QByteArray::number(i) + "\r\nDate: Mon, 1 Mar 2021 10:00:00 +0000\r\n"
                   "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"rel\"; type=\"text/html\"\r\n\r\n"
                   "--rel\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    // The HTML part is base64 on a single line, while the images below are split into lines of 76
    // characters.
    m += html.toBase64() + "\r\n";
    const char* ids[] = {"chart1", "logo"};
    const int sizes[] = {96, 32};
    // Each Content-ID matches a cid: reference in the HTML, which ties both img tags to these
    // parts.
    for (int k = 0; k < 2; ++k) {
        m += QByteArray("--rel\r\nContent-Type: image/png\r\nContent-ID: <") + ids[k] +
             ">\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        const QByteArray b64 = pngImage(i + k, sizes[k]).toBase64();
        for (qsizetype p = 0; p < b64.size(); p += 76)
            m += b64.mid(p, 76) + "\r\n";
    }
    m += "--rel--\r\n";
    return m;
}

// CPU time of the whole process, all its threads included, in seconds.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Results of one convertAll call; failed conversions add to failed and nothing else.
struct Figures {
    int messages = 0;
    int failed = 0;
    double seconds = 0;
    double cpu = 0;
    double cpuMedianMs = 0;
    double cpuP95Ms = 0;
    double medianMs = 0;
    double p95Ms = 0;
    double maxMs = 0;
    QList<QPair<double, QString>> slowest; // CPU milliseconds, file
};

// Converts every file rounds times with the given registry. Each success adds one wall-clock and
// one CPU sample; totals, percentiles and the slowest list come from successes only.
Figures convertAll(const QStringList& files, const QString& outputFolder, const automation::ClassRegistry& registry,
                   int rounds)
{
    QList<double> ms, cpuMs;
    Figures f;
    double failedSeconds = 0; // wall and CPU time spent on files that failed
    double failedCpu = 0;
    QElapsedTimer total;
    total.start();
    const double cpuStart = cpuSeconds();
    for (int r = 0; r < rounds; ++r) {
        for (const QString& file : files) {
            QElapsedTimer t;
            t.start();
            const double c = cpuSeconds();
            const EntryOutcome result = ConvertBatchEntry(batchEntry(file, outputFolder), registry);
            const double cpu = (cpuSeconds() - c) * 1e3;
            const double wall = t.nsecsElapsed() / 1e6;
            // A non-empty failures list counts the file as failed. Its times are set aside so they
            // can be taken off the totals, and it adds no sample.
            if (!result.failures.isEmpty()) {
                ++f.failed;
                failedSeconds += wall / 1e3;
                failedCpu += cpu / 1e3;
                continue;
            }
            cpuMs << cpu;
            // Only the first round feeds the slowest list, so a file appears in it at most once
            // however many rounds run.
            if (r == 0)
                f.slowest.append({cpu, file});
            ms << wall;
        }
    }
    // The totals keep the loop's own overhead between files but not the time spent on failures.
    f.seconds = total.nsecsElapsed() / 1e9 - failedSeconds;
    f.cpu = cpuSeconds() - cpuStart - failedCpu;
    f.messages = int(ms.size());
    // With no successes the remaining figures stay zero; print guards its divisions for that case.
    if (ms.isEmpty())
        return f;
    std::sort(ms.begin(), ms.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    // Sorted by CPU time, largest first, then cut to at most three.
    std::sort(f.slowest.begin(), f.slowest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    f.slowest.resize(std::min<qsizetype>(3, f.slowest.size()));
    // size/2 gives the upper median for an even count: 200 samples give index 100.
    f.cpuMedianMs = cpuMs[cpuMs.size() / 2];
    // The index is floor(0.95 × size), capped at the last: 200 samples give index 190, 10 give 9.
    f.cpuP95Ms = cpuMs[std::min<qsizetype>(cpuMs.size() - 1, qsizetype(cpuMs.size() * 0.95))];
    f.medianMs = ms[ms.size() / 2];
    f.p95Ms = ms[std::min<qsizetype>(ms.size() - 1, qsizetype(ms.size() * 0.95))];
    f.maxMs = ms.last();
    return f;
}

// The file count printed is converted plus failed; the slowest files are shown with their size on
// disk.
void print(const char* name, const Figures& f)
{
    std::printf("%-10s %5d files, %d failed; the %d converted in %.2f s: %.0f messages/s, median %.2f ms, "
                "95th percentile %.2f ms, max %.1f ms\n",
                name, f.messages + f.failed, f.failed, f.messages, f.seconds, f.seconds > 0 ? f.messages / f.seconds : 0.0, f.medianMs,
                f.p95Ms, f.maxMs);
    // CPU time shows what the machine can do when it is not shared and the disk
    // does not make the process wait.
    std::printf("%-10s CPU time %.2f s: %.0f messages per CPU-second, median %.2f ms, 95th percentile %.2f ms\n",
                "", f.cpu, f.cpu > 0 ? f.messages / f.cpu : 0.0, f.cpuMedianMs, f.cpuP95Ms);
    for (const auto& [ms, file] : f.slowest)
        std::printf("%-10s slowest: %.1f ms CPU %s (%lld bytes)\n", "", ms, qPrintable(file),
                    static_cast<long long>(QFileInfo(file).size()));
}

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes of the largest resident
// size reached so far.
long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QGuiApplication is built, so fonts and painting work with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // One core: the conversion runs on one thread, and is measured that way.
    cpu_set_t one;
    CPU_ZERO(&one);
    // sched_getcpu gives -1 on failure, in which case max pins the process to processor 0.
    CPU_SET(std::max(0, sched_getcpu()), &one);
    sched_setaffinity(0, sizeof one, &one);

    // The corpus comes from the environment, else from the QUILL_DEFAULT_CORPUS value built in; an
    // argument overrides both.
    QString corpus = qEnvironmentVariable("QUILL_CORPUS", QStringLiteral(QUILL_DEFAULT_CORPUS));
    int generated = 200;
    int rounds = 1;
    const QStringList args = QCoreApplication::arguments();
    // Any other argument replaces the corpus path, the last one winning, and so does an option
    // given with no value after it. A non-numeric --generated yields zero messages; --rounds is at
    // least 1.
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--generated") && i + 1 < args.size())
            generated = args[++i].toInt();
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else
            corpus = args[i];
    }

    // Results, generated messages and running tables all live under this temporary folder, which
    // is removed when main returns.
    QTemporaryDir work;
    const QString out = work.path() + QStringLiteral("/out");
    const QString gen = work.path() + QStringLiteral("/generated");
    QDir().mkpath(out);
    QDir().mkpath(gen);

    automation::ClassRegistry registry;
    // Registered without a backend argument, unlike the bare registry below that is given
    // NoDocumentWork.
    automation::RegisterEngine(registry, automation::RunningTable::forFolder(work.path() + QStringLiteral("/table")));

    QStringList corpusFiles;
    // Every file given counts, whatever its name; a failure is said and left out
    // of the speed figures.
    QDirIterator it(corpus, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        corpusFiles << it.next();
    // Sorted so the file order, and with it how ties in the slowest list fall, stays the same
    // across runs.
    corpusFiles.sort();

    QStringList generatedFiles;
    for (int i = 0; i < generated; ++i) {
        const QString path = gen + QStringLiteral("/rich%1.eml").arg(i);
        QFile f(path);
        // A file that cannot be written is still listed, and it then counts as a failed
        // conversion.
        if (f.open(QIODevice::WriteOnly))
            f.write(richMessage(i));
        generatedFiles << path;
    }

    if (!corpusFiles.isEmpty())
        ConvertBatchEntry(batchEntry(corpusFiles.first(), out), registry); // warm-up: fonts, codecs
    std::printf("corpus: %s\n", qPrintable(corpus));
    if (!corpusFiles.isEmpty())
        print("corpus", convertAll(corpusFiles, out, registry, rounds));
    // Runs even with an empty corpus; with --generated 0 it prints zero files.
    print("generated", convertAll(generatedFiles, out, registry, rounds));
    std::printf("peak memory: %ld MB (ru_maxrss)\n", peakMegabytes());

    // The automation layer alone: registry, running table, named arguments,
    // late-bound dispatch; the backend does no document work.
    automation::ClassRegistry bare;
    automation::RegisterEngine(bare, automation::RunningTable::forFolder(work.path() + QStringLiteral("/table2")),
                               std::make_shared<NoDocumentWork>());
    const int iterations = 20000;
    QElapsedTimer t;
    t.start();
    // Each iteration runs the whole create, open, save-as and quit sequence on a fresh entry; the
    // backend never touches the given paths.
    for (int i = 0; i < iterations; ++i) {
        WordEntry word;
        CreateWordInstance(bare, word);
        OpenInWord(word, QStringLiteral("/tmp/bench/a.mht"));
        SaveAsRtfInWord(word, QStringLiteral("/tmp/bench/a.rtf"));
        QuitWord(word);
    }
    // Nanoseconds / 1e3 / iterations gives microseconds per sequence.
    std::printf("automation overhead: %.1f us per message (create, Documents.Open, SaveAs, Quit; %d rounds)\n",
                t.nsecsElapsed() / 1e3 / iterations, iterations);
    return 0;
}
