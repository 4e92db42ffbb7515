#pragma once
// The per-user settings store: string values under application "Larkvane",
// section "Quillmere". Each read goes to the store; each write is saved at once.

#include <QString>

#include <memory>

class QSettings;

namespace qm {

class SettingsStore {
public:
    // The user's store (~/.config/Larkvane.conf on Linux).
    SettingsStore();
    // A store kept in the given file instead; tests use one in a temporary folder.
    explicit SettingsStore(const QString& filePath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored value, or defaultValue when the key was never written. A key that
    // holds the empty string gives the empty string.
    QString read(const QString& key, const QString& defaultValue) const;

    // Stores the value, replacing an earlier one. Raises a failure (75, or 70 when
    // the store may not be written) when it cannot be saved.
    void write(const QString& key, const QString& value);

    // read() converted with ToBoolean: raises 13 when the text does not convert.
    bool readBoolean(const QString& key, const QString& defaultValue) const;

private:
    std::unique_ptr<QSettings> settings_;
};

// "True"/"False" in any letter case; a number gives False for zero and True for
// any other; everything else (the empty text too) raises failure 13.
bool ToBoolean(const QString& text);

// "True" or "False".
QString BooleanText(bool value);

} // namespace qm
