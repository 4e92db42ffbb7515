// How long naming a mailbox's document takes for subjects of growing length:
// the time must grow no faster than the subject (a subject of 1 MiB is allowed
// in a header), and stay in microseconds.
#include "convert/common/OutputNaming.h"

#include <QElapsedTimer>

#include <cstdio>

int main()
{
    std::printf("%12s %14s %10s\n", "subject", "microseconds", "name bytes");
    for (const qsizetype length : {80, 8'000, 80'000, 1'048'576, 16'777'216}) {
        // Words of mixed scripts with separators and format characters, as hostile subjects have.
        QString subject;
        subject.reserve(length);
        const QString piece = QString::fromUtf8("Grüße/über\u202e Ünïcødé <mix> \u200b");
        while (subject.size() < length)
            subject += piece;
        subject.truncate(length);
        QElapsedTimer clock;
        clock.start();
        QString name;
        const int rounds = 20;
        for (int i = 0; i < rounds; ++i)
            name = qm::MailboxDocumentName(i + 1, subject, QStringLiteral("rtf"));
        std::printf("%12lld %14.1f %10lld\n", static_cast<long long>(length), clock.nsecsElapsed() / 1e3 / rounds,
                    static_cast<long long>(name.toUtf8().size()));
    }
    return 0;
}
