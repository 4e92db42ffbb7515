#pragma once
// The input file list: an ordered list of path texts, duplicates allowed,
// positions counted from 1. The main window shows it in ListView1; code that only
// needs the entries works on this interface.

#include <QString>
#include <QStringList>

namespace qm {

class FileList {
public:
    virtual ~FileList() = default;
    virtual void Append(const QString& path) = 0;
    virtual int Count() const = 0;
    // position 1..Count(); raises failure 5 (invalid argument) otherwise
    virtual QString Text(int position) const = 0;
    virtual void Remove(int position) = 0;
    virtual void Clear() = 0;
    virtual void SetText(int position, const QString& text) = 0;

    // True when some entry's text equals path exactly (letter case significant).
    bool ListContains(const QString& path) const;
    QStringList texts() const;
};

// A list kept in memory only.
class MemoryFileList : public FileList {
public:
    void Append(const QString& path) override { entries_.append(path); }
    int Count() const override { return int(entries_.size()); }
    QString Text(int position) const override;
    void Remove(int position) override;
    void Clear() override { entries_.clear(); }
    void SetText(int position, const QString& text) override;

private:
    void check(int position) const;
    QStringList entries_;
};

} // namespace qm
