#pragma once
// One PDF of many messages (a mailbox, or the messages of a folder), written
// as the messages come, one at a time: each starts on a new page with its
// header block as in its own PDF; a bookmark for each ("date · sender ·
// subject", nested in its folder), shown when the document opens; the pages
// of contents first, listing every message with its page; every page stamped
// with a prefix and a running number when asked, the page labels giving the
// same numbers. Only the document's outline and its page numbers are kept in
// memory, never a message's pages.

#include "engine/document/DocumentInfo.h"
#include "engine/document/EngineDocument.h"
#include "engine/document/PageSetup.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>

namespace qm::engine {

struct CombinedOptions {
    PageSetup page;
    QString title;             // the document's own title (the mailbox's name)
    QString stampPrefix;       // every page stamped PREFIX000001 (and so labelled); empty: none
    qint64 firstStamp = 1;     // the number of the document's first page
    int expectedEntries = 0;   // how many messages the contents will list: its pages are counted from this
    // PDF/A-3b: each message as given embedded as the associated file of its
    // own pages (and listed among the document's files), with its attachments
    // too when embedAttachments; the metadata and output intent PDF/A asks for.
    bool archival = false;
    bool embedAttachments = false;
};

// What the document says of one message besides its pages.
struct CombinedEntry {
    QString title;        // "2024-01-05 · Ann Example · Quarterly figures"
    QStringList folder;   // the bookmarks it is nested in (an archive's or Maildir's folders)
    // An archival document: the message as given, embedded with its pages.
    QByteArray original;
    QString originalName; // "00012 Quarterly figures.eml"
    QString originalType = QStringLiteral("message/rfc822");
};

// Where a message's pages are: 1 the document's first page (contents included),
// and their stamps (0 without stamps).
struct CombinedPlace {
    int firstPage = 0;
    int lastPage = 0;
    qint64 firstStamp = 0;
    qint64 lastStamp = 0;
};

class CombinedPdf {
public:
    CombinedPdf(QIODevice& device, const CombinedOptions& options);
    ~CombinedPdf();
    CombinedPdf(const CombinedPdf&) = delete;
    CombinedPdf& operator=(const CombinedPdf&) = delete;

    // The message's pages, from a new page. Raises qm::Failure when they cannot be written.
    CombinedPlace add(const EngineDocument& document, const CombinedEntry& entry);
    // A message that has no pages of its own (a duplicate, one that could not
    // be read): its line of contents says why.
    void addLine(const CombinedEntry& entry, const QString& note);

    int pages() const;        // the pages so far, the contents' pages counted
    qint64 size() const;      // the bytes written so far
    qint64 nextStamp() const; // the number the page after the document's last gets

    // The pages of contents, the bookmarks, the labels: the file is complete.
    void finish(const DocumentInfo& info);

    // How the contents' lines would be laid out: how many fit the first page and
    // each one after it (for a caller that splits a document into volumes).
    static int ContentsPagesFor(const PageSetup& page, int entries);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace qm::engine
