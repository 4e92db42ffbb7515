#pragma once
// Where results go, one rule for the window and quillmere-convert: a message
// file's result beside it or in one folder, a mailbox's documents in a folder
// named after it with their place and subject; and within one run, no result
// ever replaces one written earlier in that run.

#include <QHash>
#include <QString>

namespace qm {

// The result of a message file: its name without its last extension, plus the
// extension, in `folder`, or in the input's own folder when folder is empty;
// doubled separators made single (CollapseBackslashes).
QString ResultPath(const QString& input, const QString& folder, const QString& extension);

// The file name of a mailbox's message: its place, zero-padded, and its subject
// made safe for a file name (SafeFileName, at most 80 bytes; "no-subject" when
// nothing is left), with the extension (".rtf").
QString MailboxDocumentName(int position, const QString& subject, const QString& extension);

// The path of an archive's item below the archive's folder of documents: its
// folder's names (each made safe as a subject is, "folder" when nothing is
// left), then its document's name.
QString ArchiveDocumentPath(const QStringList& folders, int position, const QString& subject, const QString& extension);

// The folder a mailbox's documents go into: named after the mailbox (its name
// without extension, or with "-documents" when it has none or is an Outlook
// archive, .pst or .ost), in `folder` or beside the mailbox.
QString MailboxOutputFolder(const QString& mailbox, const QString& folder);

// The results of one run so far. A later entry whose result (or mailbox folder)
// an earlier entry writes fails instead, and the earlier result stays.
class ResultClaims {
public:
    // Claims output for writer; empty when it was free, else why not.
    QString claim(const QString& output, const QString& writer);

private:
    QHash<QString, QString> writers_; // output (cleaned) -> the input that writes it
};

} // namespace qm
