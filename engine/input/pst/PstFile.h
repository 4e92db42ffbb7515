#pragma once
// An Outlook archive (.pst, .ost) opened with libpff: the file and its items
// (folders, messages, recipients, attachments) as owned handles, libpff's
// failures as qm::Failure with the library's reason.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace qm::engine::pst {

// An item of the archive; freed with its handle. Null when there is none.
// (libpff's handles are pointers to intptr_t: libpff_item_t*, libpff_file_t*.)
using PstHandle = std::intptr_t*;

class PstItem {
public:
    PstItem() = default;
    explicit PstItem(PstHandle handle) : handle_(std::make_shared<Handle>(handle)) {}
    PstHandle get() const { return handle_ ? handle_->value : nullptr; }
    explicit operator bool() const { return handle_ && handle_->value; }

private:
    struct Handle {
        explicit Handle(PstHandle v) : value(v) {}
        ~Handle();
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        PstHandle value = nullptr;
    };
    std::shared_ptr<Handle> handle_;
};

class PstFile {
public:
    // Opens the archive for reading. Raises qm::Failure with the reason when
    // it is no archive libpff reads, or cannot be opened.
    explicit PstFile(const QString& path);
    // The archive in memory.
    explicit PstFile(const QByteArray& bytes);
    ~PstFile();
    PstFile(const PstFile&) = delete;
    PstFile& operator=(const PstFile&) = delete;

    PstHandle get() const { return file_; }
    const QString& path() const { return path_; }

    // The folder whose tree a user sees (the store's top of personal folders),
    // else the archive's root folder.
    PstItem topFolder() const;
    // An item by its identifier; raises qm::Failure when there is none.
    PstItem item(std::uint32_t identifier) const;
    // The charset the archive keeps 8-bit strings in where an item says nothing
    // of its own (the message store's code page); empty when unknown.
    QByteArray storeCharset() const;

private:
    PstHandle file_ = nullptr;
    int memory_ = -1; // the file in memory that holds the bytes
    QString path_;
};

// Raises qm::Failure for a failed libpff call: `what` and the library's words
// (the error, a libpff_error_t*, is freed).
[[noreturn]] void RaisePstError(const QString& what, void* error);
QString PstErrorText(const QString& what, void* error);

// Whether the first bytes are an archive's ("!BDN").
bool LooksLikePst(const QByteArray& head);

} // namespace qm::engine::pst
