// The cost of the one cheap scan that indexes an mbox for its shards: seconds
// per GB of mbox (the scan parses nothing), and of reading the index again.
#include "engine/input/MboxInput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    // The size comes from the first argument in MB, 512 by default. toLongLong gives 0 for a
    // non-numeric argument.
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 512;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.mbox"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray body;
        for (int line = 0; line < 60; ++line)
            body += "A line of a message body, as long as lines in mail usually are, with words.\n";
        qint64 n = 0;
        // Whole messages are appended until the file reaches the target size, so it ends a little
        // past it. Each message starts with a "From " separator line, and a blank line follows its
        // body.
        while (file.size() < megabytes * 1024 * 1024) {
            ++n;
            file.write("From s@example.org Mon Jan  1 10:00:00 2024\nFrom: s@example.org\nSubject: message " +
                       QByteArray::number(n) + "\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n\n" + body + "\n");
        }
        std::printf("mbox: %lld MB, %lld messages\n", megabytes, n);
    }
    const auto run = [&](const char* what) {
        QElapsedTimer clock;
        clock.start();
        qint64 count = 0;
        qm::engine::InputMessage m;
        // Both runs use the same index path: the first run writes it and the second finds it
        // there, which is the difference the two labels name.
        for (const auto source = qm::engine::OpenMboxIndexed(path, dir.filePath(QStringLiteral("index")),
                                                              [](int) { return false; });
             source->next(m);)
            ++count;
        const double seconds = clock.nsecsElapsed() / 1e9;
        // The per-GB figure scales the time by the file size. For example, 512 MB scanned in 1.5 s
        // gives 1.5 / 0.5 = 3 s per GB.
        std::printf("%-22s %8.2f s  %8.2f s per GB  (%lld messages)\n", what, seconds,
                    seconds / (megabytes / 1024.0), static_cast<long long>(count));
    };
    run("scan and index");
    run("index read again");
    return 0;
}
