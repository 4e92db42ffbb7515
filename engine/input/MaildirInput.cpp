/*
 * Lists a Maildir's messages and hands them out one at a time. MaildirMessages reads cur and then
 * new, records each entry that lstat shows is not a directory, and marks links and non-regular
 * files with a refusal instead of dropping them. Each subfolder is sorted on its own, so all of
 * cur comes before new. MaildirSource takes the list once, numbers the messages from 1 as next
 * hands them out, and parses subject and Message-ID only when summaries were asked for and the
 * entry is not refused.
 */
#include "MaildirInput.h"

#include "MessageFileInput.h"

#include "support/FileUtils.h"
#include "support/NameOrder.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace qm::engine {

bool IsMaildir(const QString& folder)
{
    return FolderExists(folder + QStringLiteral("/cur")) && FolderExists(folder + QStringLiteral("/new"));
}

QList<InputMessage> MaildirMessages(const QString& folder)
{
    QList<InputMessage> files;
    for (const char* sub : {"cur", "new"}) {
        const QByteArray dir = QFile::encodeName(folder) + '/' + sub;
        DIR* d = ::opendir(dir.constData());
        // A missing or unreadable subfolder is skipped, so a folder that lacks both gives an empty
        // list rather than an error.
        if (!d)
            continue;
        QList<InputMessage> here;
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') // ".", ".." and hidden files are no messages
                continue;
            InputMessage file;
            file.native = dir + '/' + e->d_name;
            file.path = QFile::decodeName(file.native);
            struct stat st;
            if (::lstat(file.native.constData(), &st) != 0 || S_ISDIR(st.st_mode))
                continue;
            if (S_ISLNK(st.st_mode))
                file.refusal = QStringLiteral("is a symbolic link; links in a mailbox are not followed");
            else if (!S_ISREG(st.st_mode))
                file.refusal = QStringLiteral("is not a regular file");
            // Seconds and nanoseconds are combined into milliseconds: 5 s and 250000000 ns give
            // 5250.
            file.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
            here << file;
        }
        ::closedir(d);
        std::sort(here.begin(), here.end(), [](const InputMessage& a, const InputMessage& b) {
            // When two names decode to the same path, the raw bytes decide, so the order is still
            // fixed.
            return NameBefore(a.path, b.path) || (a.path == b.path && a.native < b.native);
        });
        files += here;
    }
    return files;
}

namespace {

class MaildirSource final : public MessageSource {
public:
    MaildirSource(const QString& folder, bool summaries) : files_(MaildirMessages(folder)), summaries_(summaries) {}

    bool next(InputMessage& message) override
    {
        if (next_ >= files_.size())
            return false;
        message = files_[next_++];
        message.position = int(next_);
        if (summaries_ && message.refusal.isEmpty()) {
            const InputMessage summary = MessageSummary(message.native);
            message.subject = summary.subject;
            message.messageId = summary.messageId;
        }
        return true;
    }

private:
    QList<InputMessage> files_;
    bool summaries_;
    qsizetype next_ = 0;
};

} // namespace

std::unique_ptr<MessageSource> OpenMaildir(const QString& folder, bool summaries)
{
    return std::make_unique<MaildirSource>(folder, summaries);
}

} // namespace qm::engine
