// Outlook messages against .eml, through the whole conversion path as
// quillmere-convert's worker takes it (temporary copy, preparation, engine,
// RTF): messages per second for the same rich message as .eml, as .msg with an
// HTML body and as .msg with an RTF body of its own; and the peak memory of
// quillmere-convert converting one message with a large attachment either way.
//
//   bench_outlook [--messages N] [--attachment-mb M]

#include "convert/batch/BatchWorker.h"
#include "convert/common/OutputNaming.h"
#include "engine/automation/EngineApplication.h"
#include "engine/input/outlook/Properties.h"
#include "tests/engine/input/outlook/OutlookFixtures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test::outlook;
namespace pid = engine::outlook::pid;

namespace {

QByteArray png(int seed, int size)
{
    // The image is a square PNG whose hue follows the seed, with a centred circle half its width.
    // For example, size 96 gives a circle 48 px across at (24, 24).
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 180, 220));
    QPainter p(&image);
    p.drawEllipse(size / 4, size / 4, size / 2, size / 2);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray richHtml(int i)
{
    // Builds a heading, a 12-row table whose figures come from i, a two-item list, an image
    // referenced by cid, and six paragraphs.
    QByteArray html = "<html><body><h2>Quarterly figures " + QByteArray::number(i) + "</h2><p>Dear team,<br>"
                      "please find the <b>figures</b> below. See <a href=\"https://example.org/r\">the report</a>.</p>"
                      "<table border=\"1\"><tr><th>Item</th><th>Q1</th><th>Q2</th></tr>";
    for (int r = 0; r < 12; ++r)
        html += "<tr><td>Item " + QByteArray::number(r) + "</td><td>" + QByteArray::number(r * 17 + i) + "</td><td>" +
                QByteArray::number(r * 23 + i) + "</td></tr>";
    html += "</table><ul><li>First point</li><li>Second point</li></ul><p><img src=\"cid:chart@bench\"></p>";
    for (int k = 0; k < 6; ++k)
        html += "<p>Paragraph " + QByteArray::number(k) + " with some running text that wraps over the line, as letters do.</p>";
    return html + "<p>Regards,<br>Ann</p></body></html>";
}

// The same body as RTF of its own.
QByteArray richRtf(int i)
{
    // Holds the same content in RTF: the table as \trowd/\cell/\row groups and the list as
    // \listtext bullets. The picture is embedded in the RTF as hex PNG data under \pngblip, not as
    // a separate part.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs20 "
                     "{\\b\\fs28 Quarterly figures " + QByteArray::number(i) + "}\\par Dear team,\\line please find the {\\b figures} below.\\par ";
    for (int r = 0; r < 12; ++r)
        rtf += "\\trowd\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl Item " + QByteArray::number(r) + "\\cell " +
               QByteArray::number(r * 17 + i) + "\\cell " + QByteArray::number(r * 23 + i) + "\\cell\\row ";
    rtf += "\\pard {\\listtext \\'95\\tab}First point\\par {\\listtext \\'95\\tab}Second point\\par "
           "{\\pict\\pngblip " + png(i, 96).toHex() + "}\\par ";
    for (int k = 0; k < 6; ++k)
        rtf += "Paragraph " + QByteArray::number(k) + " with some running text that wraps over the line, as letters do.\\par ";
    return rtf + "Regards,\\line Ann\\par }";
}

QByteArray eml(int i, const QByteArray& attachment)
{
    // Builds a multipart/mixed message. Its first part is a multipart/related HTML body with the
    // chart under its Content-ID, and its second is a PDF-typed attachment carrying the given
    // bytes.
    QByteArray m = "From: Ann Example <ann@example.org>\r\nTo: Team <team@example.org>\r\nSubject: Figures " +
                   QByteArray::number(i) + "\r\nDate: Mon, 1 Mar 2021 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n--mix\r\n"
                   "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
                   richHtml(i) + "\r\n--rel\r\nContent-Type: image/png\r\nContent-ID: <chart@bench>\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\n" + png(i, 96).toBase64() + "\r\n--rel--\r\n"
                   "--mix\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\nContent-Disposition: attachment; filename=\"report.pdf\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray b64 = attachment.toBase64();
    // The base64 text is split into 76-character lines, the MIME line limit. For example, 20,000
    // bytes become 26,668 characters over 351 lines.
    for (qsizetype p = 0; p < b64.size(); p += 76)
        m += b64.mid(p, 76) + "\r\n";
    return m + "--mix--\r\n";
}

Message msg(int i, bool rtfBody, const QByteArray& attachment)
{
    // Builds the .msg as properties and attachments through the test fixtures. Both variants share
    // the subject, sender, submit time and one recipient, and only the body differs.
    Message m;
    m.props = {Unicode(pid::Subject, QStringLiteral("Figures %1").arg(i)), Unicode(pid::SenderName, QStringLiteral("Ann Example")),
               Unicode(pid::SenderAddressType, QStringLiteral("SMTP")), Unicode(pid::SenderEmailAddress, QStringLiteral("ann@example.org")),
               Time(pid::ClientSubmitTime, QDateTime(QDate(2021, 3, 1), QTime(10, 0), Qt::UTC))};
    m.recipients = {Recipient(QStringLiteral("Team"), QStringLiteral("team@example.org"))};
    if (rtfBody) {
        m.props.push_back(Binary(pid::RtfCompressed, CompressedRtf(richRtf(i))));
    } else {
        // The HTML variant carries the chart as an attachment of its own under the same content id
        // the HTML names. The RTF variant needs no such attachment, because the picture sits
        // inside the RTF.
        m.props.push_back(Binary(pid::Html, richHtml(i)));
        m.attachments.push_back(FileAttachment(QStringLiteral("chart.png"), "image/png", png(i, 96), QStringLiteral("chart@bench")));
    }
    // The PDF attachment always goes last in both variants.
    m.attachments.push_back(FileAttachment(QStringLiteral("report.pdf"), "application/pdf", attachment));
    return m;
}

QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed makes the same size give the same bytes on every run. fillRange writes size /
    // 4 words, so 20,000 bytes take 5,000 words.
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

BatchEntry entryFor(const QString& file, const QString& folder, const QString& kind)
{
    BatchEntry entry;
    entry.input = file;
    // The output is the .rtf path that ResultPath gives for the input file in the output folder.
    // kind is the string from the kinds table in main.
    entry.output = ResultPath(file, folder, QStringLiteral("rtf"));
    entry.kind = kind;
    return entry;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short or failed write stops the benchmark through qFatal, so a partial input file never
    // gets timed.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Runs `work` in a process of its own; its peak resident memory in MB.
double peakMegabytes(const std::function<void()>& work)
{
    // The child runs the work and leaves with _exit, so it skips the exit handlers and static
    // destructors it shares with the parent. The parent waits in wait4 for the child's usage, and
    // ru_maxrss, in kilobytes on Linux, becomes MB through the division by 1024.
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// quillmere-convert converting one file with one worker: the peak resident
// memory of its largest process in MB (the worker's, which converts).
double converterPeakMegabytes(const QString& file, const QString& folder)
{
    const pid_t child = fork();
    if (child == 0) {
        // The converter's standard output and standard error go to /dev/null, so its messages do
        // not mix into the table.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // QUILL_CLI_PATH is a macro that the build has to define. execl returns only if it fails,
        // and the child then exits with 127.
        const QByteArray cli = QUILL_CLI_PATH;
        execl(cli.constData(), cli.constData(), "-q", "-j", "1", "-o", QFile::encodeName(folder).constData(),
              QFile::encodeName(file).constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage); // the converter and the workers it waited for
    // A failed conversion is only reported. The peak is still returned and printed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s was not converted\n", qPrintable(file));
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int count = 200;
    int attachmentMb = 100;
    const QStringList args = app.arguments();
    // Arguments are read as pairs. The i + 1 < size test leaves a trailing flag with no value
    // unread, and both values are raised to at least 1.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--messages"))
            count = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--attachment-mb"))
            attachmentMb = std::max(1, args[++i].toInt());
    }
    QTemporaryDir dir;
    // TEMP points to a folder inside the benchmark's temporary directory, made on the next line,
    // so whatever reads TEMP writes there and is removed with it.
    qputenv("TEMP", QFile::encodeName(dir.filePath(QStringLiteral("tmp"))));
    QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    const QString out = dir.filePath(QStringLiteral("out"));
    automation::ClassRegistry registry;
    // The engine classes are registered with a running table kept in its own folder under the
    // temporary directory.
    automation::RegisterEngine(registry, automation::RunningTable::forFolder(dir.filePath(QStringLiteral("running"))));

    // Each kind names its table label, the extension of its input files, the kind string for the
    // batch entry, and a function that makes the file bytes for message i.
    struct Kind {
        const char* label;
        QString extension;
        QString kind;
        std::function<QByteArray(int)> make;
    };
    // 20,000 random bytes serve as the 20 KB attachment of every message in the timed table.
    const QByteArray attachment = randomBytes(20000);
    const Kind kinds[] = {
        {".eml, HTML body", QStringLiteral("eml"), QStringLiteral("message"), [&](int i) { return eml(i, attachment); }},
        {".msg, HTML body", QStringLiteral("msg"), QStringLiteral("outlook"), [&](int i) { return WriteMsg(msg(i, false, attachment)); }},
        {".msg, RTF body", QStringLiteral("msg"), QStringLiteral("outlook"), [&](int i) { return WriteMsg(msg(i, true, attachment)); }},
    };
    std::printf("%d messages of each kind (an HTML body with a table, a list and a picture; a 20 KB attachment)\n", count);
    std::printf("%-18s %12s %12s %10s\n", "input", "messages/s", "ms/message", "KB/input");
    for (const Kind& k : kinds) {
        QStringList files;
        qint64 bytes = 0;
        for (int i = 0; i < count; ++i) {
            const QString file = dir.filePath(QStringLiteral("in/%1-%2.%3").arg(k.label[5] == 'R' ? "rtf" : "html").arg(i).arg(k.extension));
            QDir().mkpath(QFileInfo(file).absolutePath());
            const QByteArray content = k.make(i);
            bytes += content.size();
            writeFile(file, content);
            files << file;
        }
        // The best of three rounds, after one message to warm up (fonts, caches).
        ConvertBatchEntry(entryFor(files.first(), out, k.kind), registry);
        // failed counts across all three rounds, so one file that fails every time adds 3. Any
        // failure only appends "(some failed)" to the line.
        int failed = 0;
        double seconds = 0;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer timer;
            timer.start();
            for (const QString& file : files)
                failed += ConvertBatchEntry(entryFor(file, out, k.kind), registry).failures.isEmpty() ? 0 : 1;
            const double s = double(timer.nsecsElapsed()) / 1e9;
            // Round 0 sets the time, and each later round keeps the smaller, which gives the best
            // of three.
            seconds = round == 0 ? s : std::min(seconds, s);
        }
        // For example, 200 messages in 4 s give 50 messages/s and 20 ms per message.
        std::printf("%-18s %12.1f %12.2f %10.0f%s\n", k.label, count / seconds, seconds * 1000 / count,
                    double(bytes) / count / 1024, failed ? " (some failed)" : "");
    }

    // One message with a large attachment, as .eml and as .msg; a small
    // message for the baseline. Made by a process of its own, which takes
    // the memory of making them with it.
    const QString bigEml = dir.filePath(QStringLiteral("big/big.eml"));
    const QString bigMsg = dir.filePath(QStringLiteral("big/big.msg"));
    const QString small = dir.filePath(QStringLiteral("big/small.eml"));
    peakMegabytes([&] {
        QDir().mkpath(dir.filePath(QStringLiteral("big")));
        // The cast to qint64 comes before the shift, so 4096 MB (4096 << 20 = 2^32) does not
        // overflow an int.
        const QByteArray large = randomBytes(qint64(attachmentMb) << 20);
        writeFile(bigEml, eml(1, large));
        // The large .msg uses the HTML-body variant, so the two large files differ only in their
        // container.
        writeFile(bigMsg, WriteMsg(msg(1, false, large)));
        writeFile(small, eml(1, attachment));
    });
    std::printf("\npeak memory of quillmere-convert -j 1 converting one message:\n");
    // Each conversion runs in a separate fork, so each peak stands alone. Subtracting the baseline
    // from a large-file line leaves the share of the attachment.
    std::printf("  %-36s %8.0f MB\n", "small .eml (baseline)", converterPeakMegabytes(small, out));
    std::printf("  %-36s %8.0f MB\n", qPrintable(QStringLiteral(".eml with a %1 MB attachment").arg(attachmentMb)),
                converterPeakMegabytes(bigEml, out));
    std::printf("  %-36s %8.0f MB\n", qPrintable(QStringLiteral(".msg with a %1 MB attachment").arg(attachmentMb)),
                converterPeakMegabytes(bigMsg, out));
    return 0;
}
