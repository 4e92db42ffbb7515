#pragma once
// The parts of one message that its HTML may refer to: by "cid:" and by
// Content-Location (absolute, or relative to the location of the HTML root).
// Nothing outside the message is ever a resource.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include "GMimeInclude.h"

namespace qm::engine::reader {

class MessageResources {
public:
    // Indexes every leaf part below `root` (nested messages included).
    void indexParts(GMimeObject* root);

    // Relative locations are also tried against this (the HTML root's location).
    void setBase(const QUrl& base) { base_ = base; }

    // The part a reference names, or null; `ref` is the reference as the HTML has it.
    GMimePart* find(const QUrl& ref) const;

    // A name that find() resolves to the part, for parts the document shows by
    // themselves (an inline image of multipart/mixed).
    QString referenceFor(GMimePart* part);

    // The decoded bytes of a part (cached).
    QByteArray bytes(GMimePart* part);
    // The size of the decoded bytes, without holding them when they are not cached.
    qint64 decodedSize(GMimePart* part) const;

    // Parts that the rendered text used.
    void markUsed(GMimeObject* part) { used_.insert(part); }
    bool isUsed(GMimeObject* part) const { return used_.contains(part); }

private:
    void indexPart(GMimePart* part);

    QUrl base_;
    QHash<QString, GMimePart*> byContentId_; // lower-case id without angle brackets
    QHash<QString, GMimePart*> byLocation_;  // the location as written and as resolved
    QHash<GMimePart*, QByteArray> bytes_;
    QSet<GMimeObject*> used_;
};

} // namespace qm::engine::reader
