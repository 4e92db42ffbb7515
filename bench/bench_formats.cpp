// Messages per second of the engine for each format it writes, over a set of
// generated messages (paragraphs, a table, a list, links, an inline picture):
// open and render plus write, and the write alone, in one process on one core.
// Where pandoc is installed, also its HTML → the same format on the same bodies
// for every format it writes under the same name, one process per message.
//
//   bench_formats [--messages N] [--formats rtf,pdf,odt,html,txt]

#include "engine/output/Outputs.h"
#include "engine/input/OpenDocument.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace qm;

namespace {

QByteArray picture(int seed)
{
    QImage image(160, 100, QImage::Format_RGB32);
    // The hue and the circle's position depend on the seed, so neighbouring messages get different
    // pictures. For example, seed 10 gives hue 370 % 360 = 10 and a circle at x = 30.
    image.fill(QColor::fromHsv(seed * 37 % 360, 160, 220));
    QPainter painter(&image);
    painter.drawEllipse(20 + seed % 40, 10, 60, 60);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray body(int i)
{
    QByteArray html = "<html><body><h2>Report " + QByteArray::number(i) + "</h2>";
    // The paragraph count runs from 6 to 10 with i % 5, so the body sizes vary. For example, i = 7
    // gives 8 paragraphs.
    for (int p = 0; p < 6 + i % 5; ++p)
        html += "<p>Paragraph " + QByteArray::number(p) +
                " with <b>bold</b>, <i>italic</i> and <a href=\"https://example.org/r/" + QByteArray::number(i) +
                "\">a link</a>; the figures below are for the quarter and the region named in the table, "
                "as agreed at the last meeting of the committee.</p>";
    html += "<ul><li>first point</li><li>second point</li><li>third point</li></ul><table border=\"1\">";
    for (int r = 0; r < 5; ++r)
        html += "<tr><td>Region " + QByteArray::number(r) + "</td><td>" + QByteArray::number(r * 17 + i) +
                "</td><td>notes for this row</td></tr>";
    // The img names its picture by cid. message() adds a part under that Content-ID, so the
    // picture is inline only in the full message. The bare body passed to pandoc carries the
    // reference without the image.
    html += "</table><p><img src=\"cid:pic@bench\" alt=\"chart\"></p></body></html>";
    return html;
}

QByteArray message(int i)
{
    const QByteArray html = body(i);
    // A multipart/related message with CRLF line ends: the HTML part first, then the PNG in base64
    // under the Content-ID that the body's img refers to.
    return "From: Bench <bench@example.org>\r\nTo: Team <team@example.org>\r\nSubject: Report " +
           QByteArray::number(i) + "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
           html + "\r\n--b\r\nContent-Type: image/png\r\nContent-ID: <pic@bench>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           picture(i).toBase64() + "\r\n--b--\r\n";
}

// pandoc's HTML → format over the bodies, messages per second; 0 when it fails.
double pandocRate(const QString& pandoc, const QString& format, const std::vector<QByteArray>& bodies)
{
    // The input files and pandoc's outputs all go into this folder, which is removed when the
    // function returns.
    QTemporaryDir dir;
    QElapsedTimer clock;
    qint64 elapsed = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const QString input = dir.filePath(QStringLiteral("%1.html").arg(i));
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(bodies[i]) != bodies[i].size())
            return 0;
        file.close();
        // The clock is restarted for each message after its input file is written, so only the
        // process runs are summed, not the file writing.
        clock.start();
        QProcess process;
        process.start(pandoc, {QStringLiteral("-f"), QStringLiteral("html"),
                               QStringLiteral("-t"), format, QStringLiteral("-o"), input + QLatin1Char('.') + format,
                               input});
        // A timeout of 60 s, a crash or a nonzero exit code makes the whole rate 0, which main
        // prints as "fails".
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return 0;
        elapsed += clock.nsecsElapsed();
    }
    // For example, 40 bodies in 8 s of summed process time give 5 messages per second.
    return elapsed > 0 ? bodies.size() / (elapsed / 1e9) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is forced, so rendering needs no display. It is set before QGuiApplication reads
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int count = 200;
    // The default is every format the engine names. --formats replaces it with a comma-separated
    // list that is checked name by name below.
    QStringList formats = engine::OutputFormatNames();
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // A flag with no value after it is ignored, and --messages is raised to at least 1.
        if (args[i] == QLatin1String("--messages") && i + 1 < args.size())
            count = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--formats") && i + 1 < args.size())
            formats = args[++i].split(u',');
    }
    std::vector<QByteArray> messages;
    // Every message is generated before any timing starts, so generation is never part of a rate.
    for (int i = 0; i < count; ++i)
        messages.push_back(message(i));

    std::printf("%d generated messages (%.0f KB each on average)\n", count,
                messages.empty() ? 0.0 : double(messages.front().size() + messages.back().size()) / 2048);
    std::printf("%-6s %14s %14s %12s\n", "format", "open+write/s", "write only/s", "KB/document");
    for (const QString& name : formats) {
        const engine::OutputFormat* format = engine::OutputFormatNamed(name);
        // An unknown name stops the run with exit code 2, after the formats listed before it have
        // already printed their lines.
        if (!format) {
            std::fprintf(stderr, "unknown format %s\n", qPrintable(name));
            return 2;
        }
        qint64 bytes = 0;
        QElapsedTimer clock;
        clock.start();
        // The first timing covers opening plus writing for each message, and bytes sums the output
        // sizes for the KB/document column.
        for (const QByteArray& m : messages)
        {
            const engine::EngineDocument d = engine::OpenDocumentFromBytes(m);
            bytes += engine::WriteDocument(d, *format, engine::DefaultWriteOptions(d)).size();
        }
        const double whole = clock.nsecsElapsed() / 1e9;

        // The second timing opens every document first and times only the writes. For example,
        // 100/s in the first column and 250/s in the second mean 10 ms and 4 ms per message, so
        // opening takes about 6 ms.
        std::vector<engine::EngineDocument> documents;
        for (const QByteArray& m : messages)
            documents.push_back(engine::OpenDocumentFromBytes(m));
        clock.restart();
        for (const engine::EngineDocument& d : documents)
            engine::WriteDocument(d, *format, engine::DefaultWriteOptions(d));
        const double write = clock.nsecsElapsed() / 1e9;
        std::printf("%-6s %14.1f %14.1f %12.1f\n", qPrintable(name), count / whole, count / write,
                    double(bytes) / count / 1024);
        // The output is flushed after each format, so each line appears as soon as that format
        // finishes, even when stdout is piped.
        std::fflush(stdout);
    }

    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    // Without pandoc on the PATH, the engine table is the whole output.
    if (pandoc.isEmpty())
        return 0;
    QProcess list;
    list.start(pandoc, {QStringLiteral("--list-output-formats")});
    list.waitForFinished(60000);
    // pandoc lists one format per line, and empty lines are dropped. If the listing produces
    // nothing, the list is empty and every format is skipped below.
    const QStringList pandocFormats = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    std::vector<QByteArray> bodies;
    // At most 40 bodies are used, since each one costs a process start.
    for (int i = 0; i < qMin(count, 40); ++i)
        bodies.push_back(body(i));
    std::printf("pandoc, HTML body to the format, one process per message (%d messages):\n", int(bodies.size()));
    for (const QString& name : formats) {
        // Only the names that pandoc lists exactly as given are compared. Any other name is
        // skipped without a line.
        if (!pandocFormats.contains(name))
            continue;
        const double rate = pandocRate(pandoc, name, bodies);
        if (rate > 0)
            std::printf("%-6s %14.1f\n", qPrintable(name), rate);
        else
            std::printf("%-6s %14s\n", qPrintable(name), "fails");
        std::fflush(stdout);
    }
    return 0;
}
