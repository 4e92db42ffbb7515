#include "MessageFileScan.h"

#include "MessageParse.h"
#include "MessageRepair.h"

#include "support/FileDescriptor.h"

#include <QByteArray>

#include <cstring>

namespace qm::engine::reader {

namespace {

// A window holds this many bytes: what it owns, a look back to the start of a
// line and a look ahead to the end of a line or of a header.
constexpr qint64 Window = 4 * 1024 * 1024;
constexpr qint64 LookBack = 64 * 1024;
constexpr qint64 LookAhead = 1024 * 1024;

} // namespace

std::optional<qint64> ScanMessageFile(int fd, qint64 size)
{
    BoundaryBudget budget;
    qint64 budgetEnd = -1;
    qint64 nextLine = 0; // where the next line to count begins
    QByteArray window;
    for (qint64 ownBegin = 0; ownBegin < size || ownBegin == 0;) {
        const qint64 start = ownBegin == 0 ? 0 : ownBegin - LookBack;
        const qint64 length = qMin(Window, size - start);
        const bool atEnd = start + length == size;
        const qint64 ownEnd = atEnd ? size : start + length - LookAhead;
        if (!ReadAt(fd, window, start, length))
            return std::nullopt;

        RepairWindow place;
        place.ownBegin = ownBegin - start;
        place.ownEnd = ownEnd - start;
        place.atFileStart = start == 0;
        place.atFileEnd = atEnd;
        if (repairWithin(window, place) != RepairVerdict::Unchanged)
            return std::nullopt;

        // The lines that begin in what the window owns; each must end in it.
        const char* data = window.constData();
        while (budgetEnd < 0 && nextLine < ownEnd) {
            const qint64 at = nextLine - start;
            const void* lf = std::memchr(data + at, '\n', size_t(length - at));
            if (!lf && !atEnd)
                return std::nullopt; // a line longer than the look ahead
            const qint64 stop = lf ? static_cast<const char*>(lf) - data : length;
            if (budget.pastBudget(QByteArrayView(data + at, qsizetype(stop - at))))
                budgetEnd = nextLine;
            nextLine = start + stop + 1;
        }
        if (atEnd)
            break;
        ownBegin = ownEnd;
    }
    return budgetEnd;
}

} // namespace qm::engine::reader
