#pragma once
// An OLE2 compound file, the container of an Outlook message: storages that
// hold streams and further storages. Read through libgsf, after its structure
// has passed CompoundFileDamage, so a damaged file fails with its reason
// before the library reads a byte of it.


#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

typedef struct _GsfInfile GsfInfile;

namespace qm::engine::outlook {

// One storage of the file (the root, or one inside it).
class CompoundStorage {
public:
    // The names of its streams and storages, in the file's order.
    QStringList names() const;
    std::optional<CompoundStorage> storage(const QString& name) const;
    // The size of a stream; -1 when it has none of that name.
    qint64 streamSize(const QString& name) const;
    // A stream's bytes; empty when it has none of that name. Raises qm::Failure
    // when the stream is larger than `budget` or cannot be read.
    QByteArray stream(const QString& name, qint64 budget) const;

private:
    friend class CompoundFile;
    CompoundStorage(std::shared_ptr<void> keep, GsfInfile* infile);
    std::shared_ptr<void> keep_; // what the library reads from
    std::shared_ptr<GsfInfile> infile_;
};

class CompoundFile {
public:
    // Raise qm::Failure with the reason ("the sector chain of the directory
    // loops") when the file is no compound file or is damaged.
    static CompoundFile open(const QString& path);
    static CompoundFile fromBytes(const QByteArray& bytes);

    CompoundStorage root() const { return root_; }

private:
    explicit CompoundFile(CompoundStorage root) : root_(std::move(root)) {}
    CompoundStorage root_;
};

} // namespace qm::engine::outlook
