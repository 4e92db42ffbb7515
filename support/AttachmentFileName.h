#pragma once
// The file names an attachment is saved or embedded under: its own name made
// safe by the rules of mailbox document names (SafeFileName), with its extension
// kept when the name is cut, and unique among the names of one message ("a.pdf",
// "a (2).pdf"), never differing from another only in letter case.

#include <QSet>
#include <QString>

namespace qm {

// The longest name, in bytes of UTF-8, an attachment's file gets.
inline constexpr int AttachmentFileNameBytes = 80;

// `name` as one safe file name; "unnamed" when nothing of it is left.
QString SafeAttachmentFileName(const QString& name);

// Hands out names unique within one folder.
class UniqueFileNames {
public:
    // `safeName` itself when it is free, else "stem (2).ext", "stem (3).ext", ...
    QString take(const QString& safeName);

private:
    QSet<QString> taken_; // folded to lower case
};

} // namespace qm
