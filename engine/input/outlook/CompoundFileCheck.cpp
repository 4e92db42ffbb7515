/*
 * Checks an OLE2 compound file's structure through a positional reader before any library parses
 * it. It returns the first problem found as a sentence, or an empty string. Checker::run reads the
 * header, then the allocation table through the header's list and its chain of further list
 * sectors, then the directory and mini table chains. It ends by walking the directory tree from
 * the root. Each chain marks its sectors in owner_, or miniOwner_ for mini sectors, so a loop or
 * two chains sharing a sector is caught. Caps on entries, depth and children per storage bound the
 * work.
 */
#include "CompoundFileCheck.h"

#include <QtEndian>

#include <cstring>
#include <vector>

namespace qm::engine::outlook {

namespace {

// readFat refuses a list link above this value as a chain that ends early.
constexpr quint32 MaxRegularSector = 0xFFFFFFFA;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
// Has the same value as FreeSector, and marks an empty sibling or child link.
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr qint64 HeaderSize = 512;
constexpr qint64 EntrySize = 128;
constexpr qint64 MiniSectorSize = 64;

// The directory is walked by recursion in the container library: its depth and
// its size are what bound the stack and the time that walk takes.
constexpr int MaxTreeDepth = 10000;
constexpr qint64 MaxEntries = 200000;
constexpr int MaxChildrenPerStorage = 20000;

enum EntryType : quint8 { Unallocated = 0, StorageEntry = 1, StreamEntry = 2, RootEntry = 5 };

// These read a little-endian field at p with no bounds check, so each caller passes a pointer
// inside a buffer already read.
quint32 u32(const char* p) { return qFromLittleEndian<quint32>(p); }
quint16 u16(const char* p) { return qFromLittleEndian<quint16>(p); }

QString entryName(const char* entry)
{
    // The stored byte length, taken at offset 64, is capped at the 64-byte name field. Example: a
    // length of 12 reads at most six UTF-16 units, stopping at the first zero.
    const int bytes = std::min<int>(u16(entry + 64), 64);
    QString name;
    for (int i = 0; i + 1 < bytes; i += 2) {
        const char16_t c = qFromLittleEndian<quint16>(entry + i);
        if (c == 0)
            break;
        name.append(QChar(c));
    }
    return name;
}

class Checker {
public:
    Checker(const ReadAt& read, qint64 fileSize) : read_(read), fileSize_(fileSize) {}

    QString run()
    {
        // A file shorter than the 512-byte header is refused before any read.
        if (fileSize_ < HeaderSize)
            return QStringLiteral("the file is shorter than a compound file's header");
        char header[HeaderSize];
        if (!read_(0, header, HeaderSize))
            return QStringLiteral("its header cannot be read");
        if (std::memcmp(header, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            return QStringLiteral("it is no compound file");
        if (u16(header + 28) != 0xFFFE)
            return QStringLiteral("its byte order mark is wrong");
        // A shift of 9 gives 512-byte sectors and a shift of 12 gives 4096-byte ones; any other
        // value is refused.
        const quint16 shift = u16(header + 30);
        if (shift != 9 && shift != 12)
            return QStringLiteral("its sectors of 2^%1 bytes are neither 512 nor 4096 bytes").arg(shift);
        if (u16(header + 32) != 6)
            return QStringLiteral("its mini sectors are not 64 bytes");
        // version4_ matters only to streamSize, which reads 64 bits only in a version 4 file.
        version4_ = u16(header + 26) == 4;
        sectorSize_ = qint64(1) << shift;
        // The library reads whole sectors only: a sector cut short by the end
        // of the file is no sector.
        sectorCount_ = fileSize_ < sectorSize_ ? 0 : (fileSize_ - std::max(HeaderSize, sectorSize_)) / sectorSize_;
        // Streams smaller than this many bytes live in the mini stream; checkStream chooses the
        // chain type by it.
        cutoff_ = u32(header + 56);

        // The table must be read first, because every walk below follows fat_.
        if (const QString why = readFat(header); !why.isEmpty())
            return why;
        // Every sector belongs to one chain at most.
        owner_.assign(size_t(sectorCount_), false);

        std::vector<quint32> directorySectors;
        if (const QString why = walk(u32(header + 48), directorySectors, QStringLiteral("the directory"));
            !why.isEmpty())
            return why;
        // Each sector holds sectorSize_ / 128 entries: 4 for 512-byte sectors and 32 for 4096-byte
        // ones. So three 512-byte sectors give 12 entries.
        const qint64 entries = qint64(directorySectors.size()) * (sectorSize_ / EntrySize);
        if (entries == 0)
            return QStringLiteral("it has no directory");
        if (entries > MaxEntries)
            return QStringLiteral("its directory has more than %1 entries").arg(MaxEntries);
        // The whole directory is held in memory, and entry() indexes into it.
        directory_.resize(qsizetype(entries * EntrySize));
        for (size_t i = 0; i < directorySectors.size(); ++i)
            if (!readSector(directorySectors[i], directory_.data() + qint64(i) * sectorSize_))
                return QStringLiteral("its directory cannot be read");

        std::vector<quint32> miniFatSectors;
        // A mini table start of FreeSector gives an empty chain, and with it an empty miniFat_.
        if (const QString why = walk(u32(header + 60), miniFatSectors, QStringLiteral("the mini stream's table"));
            !why.isEmpty())
            return why;
        miniFat_.reserve(miniFatSectors.size() * size_t(sectorSize_ / 4));
        QByteArray sector(qsizetype(sectorSize_), Qt::Uninitialized);
        for (quint32 s : miniFatSectors) {
            if (!readSector(s, sector.data()))
                return QStringLiteral("the mini stream's table cannot be read");
            for (qint64 i = 0; i < sectorSize_; i += 4)
                miniFat_.push_back(u32(sector.constData() + i));
        }

        // Entry 0 is the root, and its type byte is at offset 66.
        const char* root = entry(0);
        if (root[66] != RootEntry && root[66] != StorageEntry)
            return QStringLiteral("its first directory entry is no root");
        std::vector<quint32> miniStream;
        // The root's stream is the mini stream. It is walked only when its size is above zero.
        if (streamSize(root) > 0) {
            if (const QString why = walk(u32(root + 116), miniStream, QStringLiteral("the mini stream"));
                !why.isEmpty())
                return why;
        }
        // Example: a 1000-byte root stream on one 512-byte sector gives min(1 * 8, (1000 + 63) /
        // 64 = 16) = 8 mini sectors. A mini sector is valid only if both the chain and the stated
        // size cover it.
        miniSectorCount_ = std::min<qint64>(qint64(miniStream.size()) * (sectorSize_ / MiniSectorSize),
                                            (streamSize(root) + MiniSectorSize - 1) / MiniSectorSize);
        miniOwner_.assign(size_t(miniSectorCount_), false);
        // The root's child link, at offset 76, starts the tree.
        return walkTree(u32(root + 76));
    }

private:
    const ReadAt& read_;
    qint64 fileSize_;
    bool version4_ = false;
    qint64 sectorSize_ = 512;
    qint64 sectorCount_ = 0;
    quint32 cutoff_ = 4096;
    std::vector<quint32> fat_;
    std::vector<quint32> miniFat_;
    std::vector<bool> owner_;
    std::vector<bool> miniOwner_;
    qint64 miniSectorCount_ = 0;
    QByteArray directory_;

    bool readSector(quint32 sector, char* into) const
    {
        // Sector n lies at max(512, sectorSize_) + n * sectorSize_. With 4096-byte sectors the
        // header fills the whole first sector. A sector number at or past sectorCount_ fails
        // without a read.
        return qint64(sector) < sectorCount_ &&
               read_(std::max(HeaderSize, sectorSize_) + qint64(sector) * sectorSize_, into, sectorSize_);
    }

    const char* entry(quint32 index) const { return directory_.constData() + qint64(index) * EntrySize; }

    qint64 streamSize(const char* entry) const
    {
        // A version 3 file keeps 32 bits; the upper half may hold garbage.
        const quint64 size = qFromLittleEndian<quint64>(entry + 120);
        // The cap at 2^62 keeps the size a positive qint64, so the rounding sums such as size + 63
        // cannot overflow.
        return version4_ ? qint64(std::min<quint64>(size, quint64(1) << 62)) : qint64(size & 0xFFFFFFFFu);
    }

    QString readFat(const char* header)
    {
        // The table sector count comes from offset 44. A count larger than the file's sectors is
        // refused before the reservation below is sized from it.
        const quint32 fatSectors = u32(header + 44);
        if (qint64(fatSectors) > sectorCount_)
            return QStringLiteral("it claims %1 table sectors, more than the file holds").arg(fatSectors);
        std::vector<quint32> locations;
        // The first 109 table locations come from the header itself, starting at offset 76.
        for (int i = 0; i < 109 && locations.size() < fatSectors; ++i)
            locations.push_back(u32(header + 76 + 4 * i));
        quint32 difat = u32(header + 68);
        // Each list sector holds sectorSize_ / 4 - 1 locations, with its last four bytes linking
        // to the next list sector. A 512-byte sector therefore holds 127 locations.
        const qint64 perSector = sectorSize_ / 4 - 1;
        QByteArray sector(qsizetype(sectorSize_), Qt::Uninitialized);
        qint64 steps = 0;
        while (locations.size() < fatSectors) {
            // Counting steps against sectorCount_ stops a list chain that loops, since no chain
            // can take more sectors than the file has.
            if (difat > MaxRegularSector || ++steps > sectorCount_ || !readSector(difat, sector.data()))
                return QStringLiteral("its table of table sectors ends early or loops");
            for (qint64 i = 0; i < perSector && locations.size() < fatSectors; ++i)
                locations.push_back(u32(sector.constData() + 4 * i));
            difat = u32(sector.constData() + 4 * perSector);
        }
        fat_.reserve(size_t(fatSectors) * size_t(sectorSize_ / 4));
        for (quint32 location : locations) {
            if (!readSector(location, sector.data()))
                return QStringLiteral("a sector of its allocation table lies beyond the end of the file");
            for (qint64 i = 0; i < sectorSize_; i += 4)
                fat_.push_back(u32(sector.constData() + i));
        }
        return {};
    }

    // Follows a chain of sectors to its end; every sector in the file, in the
    // table, and not yet part of a chain.
    QString walk(quint32 start, std::vector<quint32>& chain, const QString& what)
    {
        quint32 s = start;
        while (s != EndOfChain) {
            // FreeSector as the very first link means an empty chain. Later in a chain it fails
            // the range test below, because its value exceeds any sector number.
            if (s == FreeSector && chain.empty())
                return {}; // nothing stored
            // fat_ may cover fewer sectors than the file holds, so both bounds are checked.
            if (qint64(s) >= sectorCount_ || s >= fat_.size())
                return QStringLiteral("the sector chain of %1 runs past the end of the file").arg(what);
            if (owner_[s])
                return QStringLiteral("the sector chain of %1 loops or crosses another").arg(what);
            owner_[s] = true;
            chain.push_back(s);
            s = fat_[s];
        }
        return {};
    }

    QString walkMini(quint32 start, qint64 needed, const QString& what)
    {
        quint32 s = start;
        // Follows exactly as many links as the size needs and asks for no end marker. Each mini
        // sector must lie inside the miniSectorCount_ sectors the mini stream really has.
        for (qint64 n = 0; n < needed; ++n) {
            if (qint64(s) >= miniSectorCount_ || s >= miniFat_.size())
                return QStringLiteral("the mini sector chain of %1 runs past the end of the mini stream").arg(what);
            if (miniOwner_[s])
                return QStringLiteral("the mini sector chain of %1 loops or crosses another").arg(what);
            miniOwner_[s] = true;
            s = miniFat_[s];
        }
        return {};
    }

    QString checkStream(const char* stream)
    {
        const QString name = QStringLiteral("\u201c%1\u201d").arg(entryName(stream));
        const qint64 size = streamSize(stream);
        // A stream claiming more bytes than the whole file is refused before any chain is walked.
        if (size > fileSize_)
            return QStringLiteral("%1 claims %2 bytes, more than the file holds").arg(name).arg(size);
        if (size == 0)
            return {};
        // Example: with a cutoff of 4096, a 100-byte stream needs (100 + 63) / 64 = 2 mini
        // sectors. A 5000-byte stream instead needs a regular chain of at least 10 sectors of 512
        // bytes.
        if (size < qint64(cutoff_))
            return walkMini(u32(stream + 116), (size + MiniSectorSize - 1) / MiniSectorSize, name);
        std::vector<quint32> chain;
        if (const QString why = walk(u32(stream + 116), chain, name); !why.isEmpty())
            return why;
        if (qint64(chain.size()) * sectorSize_ < size)
            return QStringLiteral("the sector chain of %1 ends before its %2 bytes").arg(name).arg(size);
        return {};
    }

    // The tree as the library walks it: each entry's left and right siblings
    // and, for a storage, its children, one level deeper each.
    QString walkTree(quint32 firstChild)
    {
        // The walk uses an explicit stack, so deep or long trees cannot exhaust this checker's own
        // stack. seen[0] is set so that a link back to the root counts as a loop.
        const qint64 entries = directory_.size() / EntrySize;
        std::vector<bool> seen(size_t(entries), false);
        seen[0] = true;
        struct Pending {
            quint32 index;
            int depth;
            int storage; // the index of the storage it belongs to
        };
        std::vector<Pending> pending{{firstChild, 1, 0}};
        // Entries are counted per owning storage index. The root's children count under index 0.
        std::vector<int> children(size_t(entries), 0);
        while (!pending.empty()) {
            const Pending p = pending.back();
            pending.pop_back();
            // An empty link ends that branch.
            if (p.index == NoStream)
                continue;
            if (qint64(p.index) >= entries)
                return QStringLiteral("its directory refers to entry %1 of %2").arg(p.index).arg(entries);
            if (seen[p.index])
                return QStringLiteral("its directory tree loops");
            seen[p.index] = true;
            if (p.depth > MaxTreeDepth)
                return QStringLiteral("its directory is nested more than %1 levels deep").arg(MaxTreeDepth);
            if (++children[size_t(p.storage)] > MaxChildrenPerStorage)
                return QStringLiteral("a storage holds more than %1 entries").arg(MaxChildrenPerStorage);
            const char* e = entry(p.index);
            const quint8 type = quint8(e[66]);
            // Streams are checked on the spot. A storage queues its child link, at offset 76, one
            // level deeper, with itself as the owner of those children.
            if (type == StreamEntry) {
                if (const QString why = checkStream(e); !why.isEmpty())
                    return why;
            } else if (type == StorageEntry) {
                pending.push_back({u32(e + 76), p.depth + 1, int(p.index)});
            } else {
                // A root or unallocated entry reached through a link is refused here.
                return QStringLiteral("its directory refers to an entry that is neither stream nor storage");
            }
            // The left and right siblings, at offsets 68 and 72, stay in the same storage but
            // still count one level deeper.
            pending.push_back({u32(e + 68), p.depth + 1, p.storage});
            pending.push_back({u32(e + 72), p.depth + 1, p.storage});
        }
        return {};
    }
};

} // namespace

QString CompoundFileDamage(const ReadAt& read, qint64 fileSize)
{
    // A fresh Checker is made on each call, so no state carries over between files.
    return Checker(read, fileSize).run();
}

} // namespace qm::engine::outlook
