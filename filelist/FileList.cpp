/*
 * Gives FileList its shared helpers and checks each MemoryFileList position against 1..Count
 * before indexing.
 */
#include "FileList.h"

#include "support/Failure.h"

namespace qm {

bool FileList::ListContains(const QString& path) const
{
    bool found = false;
    // Goes through the virtual Text for positions 1 to Count.
    for (int i = 1; i <= Count(); ++i)
        found = found || Text(i) == path;
    return found;
}

QStringList FileList::texts() const
{
    QStringList out;
    for (int i = 1; i <= Count(); ++i)
        out << Text(i);
    return out;
}

void MemoryFileList::check(int position) const
{
    // An out-of-range position raises InvalidCall before any indexing happens.
    if (position < 1 || position > entries_.size())
        raise(err::InvalidCall);
}

QString MemoryFileList::Text(int position) const
{
    check(position);
    // Position 1 is entries_[0].
    return entries_[position - 1];
}

void MemoryFileList::Remove(int position)
{
    check(position);
    entries_.removeAt(position - 1);
}

void MemoryFileList::SetText(int position, const QString& text)
{
    check(position);
    entries_[position - 1] = text;
}

} // namespace qm
