/*
 * Walks an archive's folder tree depth first with a stack of frames, one per folder entered. Each
 * frame counts its items and subfolders when it is entered. next hands out a folder's items first,
 * then enters each subfolder as a step of its own and pushes its frame, while settle pops the
 * frames that have nothing left. startAfter replays the descent to a place, naming skipped sibling
 * folders on the way so that later names come out as in the earlier walk. Limits on depth, folder
 * count and item count stop a looping tree from running without end.
 */
#include "PstWalk.h"

#include "support/Failure.h"

#include <libpff.h>

namespace qm::engine::pst {

namespace {

// A tree deeper or larger than these is damaged (its folders refer to each other).
constexpr int MaxDepth = 64;
constexpr int MaxFolders = 100000;
constexpr int MaxItemsInFolder = 10000000;

// Gives an empty name on a failed read, a zero size or a size over 4096 bytes; fromUtf8 on
// constData stops at the first NUL.
QString folderName(libpff_item_t* folder)
{
    size_t size = 0;
    if (libpff_folder_get_utf8_name_size(folder, &size, nullptr) != 1 || size == 0 || size > 4096)
        return {};
    QByteArray name(qsizetype(size), '\0');
    if (libpff_folder_get_utf8_name(folder, reinterpret_cast<uint8_t*>(name.data()), size, nullptr) != 1)
        return {};
    return QString::fromUtf8(name.constData());
}

// "Inbox", then "Inbox (2)" for a sibling of the same name (in any letter case).
QString uniqueAmong(const QString& name, const QStringList& taken)
{
    // A blank name becomes "Folder", while other names are kept untrimmed. With "Inbox" and "inbox
    // (2)" taken, this tries "Inbox (2)" and then settles on "Inbox (3)".
    const QString base = name.trimmed().isEmpty() ? QStringLiteral("Folder") : name;
    QString candidate = base;
    for (int n = 2; taken.contains(candidate, Qt::CaseInsensitive); ++n)
        candidate = QStringLiteral("%1 (%2)").arg(base).arg(n);
    return candidate;
}

} // namespace

// For example, folder {2,0} and item 17 give "2.0/i17". The top folder has an empty path, as in
// "/f1".
QString PstPlace::toText() const
{
    QStringList parts;
    for (int i : folder)
        parts << QString::number(i);
    return parts.join(u'.') + u'/' + (isItem ? u'i' : u'f') + QString::number(index);
}

std::optional<PstPlace> PstPlace::fromText(const QString& text)
{
    const qsizetype slash = text.lastIndexOf(u'/');
    // The last slash splits the path from the step, and at least the kind letter must follow it.
    if (slash < 0 || slash + 2 > text.size())
        return std::nullopt;
    PstPlace place;
    const QString path = text.left(slash);
    if (!path.isEmpty()) {
        for (const QString& part : path.split(u'.')) {
            bool ok = false;
            const int i = part.toInt(&ok);
            // Rejects a non-number, a negative index or more than MaxDepth levels, so a text
            // cannot name a place deeper than a walk reaches.
            if (!ok || i < 0 || place.folder.size() >= MaxDepth)
                return std::nullopt;
            place.folder << i;
        }
    }
    const QChar kind = text.at(slash + 1);
    if (kind != u'i' && kind != u'f')
        return std::nullopt;
    place.isItem = kind == u'i';
    bool ok = false;
    // All text after the kind letter must be a non-negative number. "2/i" fails because an empty
    // string does not convert.
    place.index = text.mid(slash + 2).toInt(&ok);
    if (!ok || place.index < 0)
        return std::nullopt;
    return place;
}

PstWalk::Frame PstWalk::enter(const PstItem& folder, QList<int> indices, QStringList names)
{
    // Counts the folders entered across the whole walk, not per level.
    if (++visited_ > MaxFolders)
        raise(Failure{err::PathFileAccess, QStringLiteral("The archive has more than %1 folders").arg(MaxFolders)});
    Frame f;
    f.folder = folder;
    f.indices = std::move(indices);
    f.names = std::move(names);
    libpff_error_t* error = nullptr;
    // A count that cannot be read is taken as zero, so the folder reads as empty instead of
    // failing the walk.
    if (libpff_folder_get_number_of_sub_messages(folder.get(), &f.items, &error) != 1) {
        libpff_error_free(&error);
        f.items = 0;
    }
    if (libpff_folder_get_number_of_sub_folders(folder.get(), &f.folders, &error) != 1) {
        libpff_error_free(&error);
        f.folders = 0;
    }
    f.items = std::clamp(f.items, 0, MaxItemsInFolder);
    // A frame at MaxDepth gets no subfolders, so the walk never goes deeper.
    f.folders = std::clamp(f.folders, 0, f.indices.size() >= MaxDepth ? 0 : MaxFolders);
    return f;
}

PstWalk::PstWalk(const PstFile& file) : file_(file)
{
    stack_.push_back(enter(file.topFolder(), {}, {}));
}

void PstWalk::settle()
{
    // Pops every finished frame at once, so a parent whose last child has just finished goes too.
    while (!stack_.empty() && stack_.back().nextItem >= stack_.back().items &&
           stack_.back().nextFolder >= stack_.back().folders)
        stack_.pop_back();
}

PstPlace PstWalk::upcoming()
{
    settle();
    PstPlace place;
    if (stack_.empty())
        return place;
    const Frame& f = stack_.back();
    place.folder = f.indices;
    // While items remain the place is an item, because items come before folders.
    place.isItem = f.nextItem < f.items;
    place.index = place.isItem ? f.nextItem : f.nextFolder;
    return place;
}

void PstWalk::startAfter(const PstPlace& place)
{
    // Down to the place's folder, past everything before it on the way.
    for (int depth = 0; depth < place.folder.size(); ++depth) {
        Frame& f = stack_.back();
        const int wanted = place.folder[depth];
        // Items of an ancestor come before its subfolders, so they were all passed already.
        f.nextItem = f.items;
        // The wanted folder no longer exists, so this frame is marked done and popped, and the
        // walk goes on after it.
        if (wanted >= f.folders) {
            f.nextFolder = f.folders;
            settle();
            return;
        }
        // The names of the folders skipped still count for those that follow.
        while (f.nextFolder < wanted) {
            libpff_item_t* sub = nullptr;
            if (libpff_folder_get_sub_folder(f.folder.get(), f.nextFolder, &sub, nullptr) == 1 && sub) {
                // Owning the subfolder releases it at the end of the pass.
                const PstItem owned(sub);
                f.childNames << uniqueAmong(folderName(sub), f.childNames);
            }
            ++f.nextFolder;
        }
        PstStep entered;
        // The wanted folder is entered through next so that its name and frame match the earlier
        // walk. Damage there just leaves the walk past it.
        if (!next(entered) || entered.kind != PstStep::Kind::Folder)
            return; // the folder itself cannot be entered again
    }
    Frame& f = stack_.back();
    if (place.isItem) {
        // For example, place "2.0/i17" resumes at item 18. min keeps the index inside a folder
        // that now has fewer items.
        f.nextItem = std::min(place.index + 1, f.items);
    } else {
        f.nextItem = f.items;
        f.nextFolder = std::min(place.index + 1, f.folders);
        // Its name still counts for the folders that follow.
        f.childNames << QStringLiteral("\u0001skipped %1").arg(place.index);
    }
    settle();
}

int PstWalk::skipItems()
{
    if (stack_.empty())
        return 0;
    Frame& f = stack_.back();
    // For example, a frame with 10 items and nextItem 3 returns 7. An empty stack skips nothing.
    const int skipped = std::max(0, f.items - f.nextItem);
    f.nextItem = f.items;
    return skipped;
}

bool PstWalk::next(PstStep& step)
{
    settle();
    if (stack_.empty())
        return false;
    Frame& f = stack_.back();
    step = PstStep();
    // Read after settle and before the counters move, so it names the step now being read.
    step.place = upcoming();
    step.folder = f.names;
    if (f.nextItem < f.items) {
        // The counter moves before the read, so a damaged item is passed and never read again.
        const int index = f.nextItem++;
        step.position = index + 1;
        libpff_item_t* item = nullptr;
        libpff_error_t* error = nullptr;
        if (libpff_folder_get_sub_message(f.folder.get(), index, &item, &error) != 1 || !item) {
            step.kind = PstStep::Kind::Damage;
            step.damage = PstErrorText(QStringLiteral("Item %1 of the folder cannot be read").arg(step.position), error);
            return true;
        }
        step.item = PstItem(item);
        uint32_t identifier = 0;
        libpff_item_get_identifier(item, &identifier, nullptr);
        step.identifier = identifier;
        return true;
    }
    // The next folder of this one: entering it is a step of its own.
    const int index = f.nextFolder++;
    libpff_item_t* sub = nullptr;
    libpff_error_t* error = nullptr;
    if (libpff_folder_get_sub_folder(f.folder.get(), index, &sub, &error) != 1 || !sub) {
        // The unreadable folder still gets an entry in childNames, one that no real name can match
        // because of its leading control character.
        f.childNames << QStringLiteral("\u0001unread %1").arg(index);
        step.kind = PstStep::Kind::Damage;
        step.damage = PstErrorText(QStringLiteral("Folder %1 of \"%2\" cannot be read").arg(index + 1).arg(f.names.join(u'/')),
                                   error);
        return true;
    }
    const PstItem folder(sub);
    const QString name = uniqueAmong(folderName(sub), f.childNames);
    f.childNames << name;
    QList<int> indices = f.indices;
    indices << index;
    QStringList names = f.names;
    names << name;
    Frame child = enter(folder, indices, names);
    stack_.push_back(std::move(child));
    step.kind = PstStep::Kind::Folder;
    // A Folder step carries the path of the folder just entered, not that of its parent.
    step.folder = names;
    return true;
}

} // namespace qm::engine::pst
