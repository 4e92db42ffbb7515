#pragma once
// The items of an Outlook archive in folder order: each folder's items, then
// its folders, depth first from the folder tree a user sees. A walk can start
// after any place of an earlier one, so a reader that failed on one item or
// folder (libpff crashing in a process of its own) goes on past it.

#include "PstFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace qm::engine::pst {

// A place of a walk: a folder (the indices of its folders from the top) and
// one step in it, the item of that index or the folder of that index.
struct PstPlace {
    QList<int> folder;
    bool isItem = true;
    int index = 0;

    // "2.0/i17", "2/f1": what a walk can be told to start after.
    QString toText() const;
    static std::optional<PstPlace> fromText(const QString& text);
};

struct PstStep {
    enum class Kind {
        Item,   // an item to convert
        Folder, // a folder entered (nothing to convert)
        Damage, // an item or folder that cannot be read
    } kind = Kind::Item;
    PstPlace place;        // where it is
    QStringList folder;    // the folder's names from the top ("Inbox", "Projects"), unique among siblings
    int position = 0;      // an item's place in its folder, from 1
    quint32 identifier = 0; // an item's identifier in the archive
    PstItem item;          // the item itself, while the step is at hand
    QString damage;        // why the item or folder cannot be read
};

class PstWalk {
public:
    // Raises qm::Failure when the archive has no folder tree to walk.
    explicit PstWalk(const PstFile& file);

    // Goes on after `place` (which an earlier walk reached): everything up to
    // it and it are skipped.
    void startAfter(const PstPlace& place);

    // The place the next step reads; reading it is what may fail.
    PstPlace upcoming();

    // Passes over the items of the folder the walk is in (after a Folder step,
    // all of them) without reading them; returns how many.
    int skipItems();

    // The next step: an item, a folder entered, or an item or folder that
    // cannot be read; false at the end. Each step reads one thing of the archive.
    bool next(PstStep& step);

private:
    struct Frame {
        PstItem folder;
        QList<int> indices;
        QStringList names;
        int items = 0;
        int nextItem = 0;
        int folders = 0;
        int nextFolder = 0;
        QStringList childNames; // names given to the folders entered so far
    };
    const PstFile& file_;
    std::vector<Frame> stack_;
    int visited_ = 0; // folders entered, against a tree that never ends

    Frame enter(const PstItem& folder, QList<int> indices, QStringList names);
    void settle(); // pops the folders that are done
};

} // namespace qm::engine::pst
