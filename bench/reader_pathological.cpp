// Times the reader on pathological messages: deep nesting and one huge line.
// Prints one line per case: name, milliseconds to open, milliseconds to lay out.

#include "engine/input/OpenDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <sys/resource.h>

namespace {

QByteArray htmlMessage(const QByteArray& body)
{
    return "From: a@example.org\r\nSubject: bench\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + body;
}

// Puts depth copies of open before the word "deep" and depth copies of close after it; an empty
// close leaves every tag unclosed.
QByteArray nested(const QByteArray& open, const QByteArray& close, int depth)
{
    return "<html><body>" + open.repeated(depth) + "deep" + close.repeated(depth) + "</body></html>";
}

// Times the opening. With layout, documentSize() forces layout of the whole document and is timed
// on its own; without it, layout prints as -1.
void run(const char* name, const QByteArray& bytes, bool layout)
{
    QElapsedTimer timer;
    timer.start();
    const qm::engine::EngineDocument doc = qm::engine::OpenDocumentFromBytes(bytes);
    const qint64 openMs = timer.elapsed();
    qint64 layoutMs = -1;
    if (layout) {
        timer.restart();
        doc.text->documentLayout()->documentSize();
        layoutMs = timer.elapsed();
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the process's peak so far, so later lines include the memory of earlier cases.
    std::printf("%-20s open %6lld ms   layout %6lld ms   characters %9lld   peak memory so far %5ld MB\n", name,
                static_cast<long long>(openMs), static_cast<long long>(layoutMs),
                static_cast<long long>(doc.text->characterCount()), usage.ru_maxrss / 1024);
    // Flushed so each line is written before the next case starts, which may take long.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // --no-layout turns layout off for the nesting cases; the 50 MB cases never lay out.
    const bool layout = !app.arguments().contains(u"--no-layout"_qs);
    const int depth = 10000;
    run("nested tables", htmlMessage(nested("<table><tr><td>", "</td></tr></table>", depth)), layout);
    run("nested lists", htmlMessage(nested("<ul><li>", "</li></ul>", depth)), layout);
    run("nested blockquotes", htmlMessage(nested("<blockquote>", "</blockquote>", depth)), layout);
    run("nested divs", htmlMessage(nested("<div>", "</div>", depth)), layout);
    run("unclosed fonts", htmlMessage(nested("<font size=2>", "", depth)), layout);
    // The phrase is 27 bytes, so this many copies make about 50 MiB with no line break; the tags
    // case below repeats a 9-byte unit the same way.
    const QByteArray words = QByteArray("lorem ipsum dolor sit amet ").repeated(50 * 1024 * 1024 / 27);
    run("50 MB line, HTML", htmlMessage("<p>" + words + "</p>"), false);
    run("50 MB line, text",
        "From: a@example.org\r\nSubject: bench\r\nContent-Type: text/plain\r\n\r\n" + words, false);
    run("50 MB line, tags", htmlMessage(QByteArray("<b>x</b> ").repeated(50 * 1024 * 1024 / 9)), false);
    return 0;
}
