// Prints how fast messages are prepared (read, header scan, block, write back):
// one large message, with and without all four fields in its header, and a
// batch of small ones. Run by hand: build/bench/prepare_bench
#include "convert/common/MessagePreparation.h"
#include "support/ApplicationError.h"
#include "support/GuardedSteps.h"
#include "support/MessageBoxes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace qm;

namespace {

// Stands in for message boxes: each box shown counts as one failure report and is answered Ok, so
// no run waits on a dialog.
class CountingBoxes : public MessageBoxes {
public:
    BoxAnswer show(const BoxRequest&) override { ++count; return BoxAnswer::Ok; }
    int count = 0;
};

// Builds a UTF-8 HTML message by repeating one paragraph until the size reaches bodyBytes. With
// withDate false the header has no Date line. Reserving first spares the 50 MB build repeated
// reallocation.
QByteArray message(qsizetype bodyBytes, bool withDate)
{
    QByteArray m = "From: Ann Example <ann@example.org>\r\nTo: Bob <bob@example.org>\r\n"
                   "Subject: =?UTF-8?B?UXVhcnRlcmx5IHJlcG9ydCDigJMgZmluYWw=?=\r\n";
    if (withDate)
        m += "Date: Tue, 2 Jan 2024 09:30:00 +0100\r\n";
    m += "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
         "<html><head><title>x</title></head><body style=\"margin:0\">\r\n";
    const QByteArray line = "<p>The quick brown fox jumps over the lazy dog, again and again.</p>\r\n";
    m.reserve(m.size() + bodyBytes + line.size());
    while (m.size() < bodyBytes)
        m += line;
    m += "</body></html>\r\n";
    return m;
}

// The file is rewritten before each run and outside the timing, so every timed PrepareMessage
// starts from the same bytes.
double prepareOnce(const QString& path, const QByteArray& bytes, MessageBoxes& boxes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    QElapsedTimer t;
    t.start();
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    PrepareMessage(path, run);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    CountingBoxes boxes;
    const QString path = dir.filePath("big.mht");

    for (bool withDate : {true, false}) {
        // 50 << 20 bytes is 50 MiB.
        const QByteArray big = message(50 << 20, withDate);
        double best = 1e9;
        // The smallest of three timings is reported.
        for (int i = 0; i < 3; ++i)
            best = std::min(best, prepareOnce(path, big, boxes));
        std::printf("large message, %s: %.1f MB in %.1f ms = %.0f MB/s\n",
                    withDate ? "all four fields in the header" : "no Date (scan walks every line)",
                    big.size() / 1048576.0, best * 1000, big.size() / 1048576.0 / best);
    }

    const QByteArray small = message(4000, true);
    QList<QString> paths;
    for (int i = 0; i < 1000; ++i)
        paths << dir.filePath(QStringLiteral("s%1.mht").arg(i));
    // All thousand files are written before the timer starts, and one GuardedSteps serves the
    // whole batch.
    for (const QString& p : paths) {
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(small);
    }
    QElapsedTimer t;
    t.start();
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    for (const QString& p : paths)
        PrepareMessage(p, run);
    const double secs = t.nsecsElapsed() / 1e9;
    std::printf("batch: 1000 messages of %lld bytes in %.1f ms = %.0f messages/s\n",
                static_cast<long long>(small.size()), secs * 1000, 1000 / secs);
    std::printf("failure reports: %d\n", boxes.count);
    // Exits with 1 when any failure report was shown, so a script can tell that preparation
    // failed.
    return boxes.count == 0 ? 0 : 1;
}
