/*
 * Wraps a QSettings object: the native per-user store named by kOrganisation, or an INI file given
 * by path. Every key is placed under the product-name group. read syncs before each lookup; write
 * syncs after each store and turns a bad status into a raised failure.
 */
#include "SettingsStore.h"

#include "ApplicationTitle.h"
#include "Failure.h"

#include <QSettings>

namespace qm {

namespace {
const QString kOrganisation = QStringLiteral("Larkvane");

QString keyPath(const QString& key)
{
    // A key "Last" becomes the product name, a slash, then "Last".
    return QString::fromUtf16(kProductName) + QLatin1Char('/') + key;
}
} // namespace

SettingsStore::SettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            kOrganisation))
{
}

SettingsStore::SettingsStore(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::read(const QString& key, const QString& defaultValue) const
{
    settings_->sync(); // another copy of the program may have written meanwhile
    const QVariant value = settings_->value(keyPath(key));
    // Only an absent key is invalid. A stored empty string is valid and comes back empty.
    if (!value.isValid())
        return defaultValue;
    return value.toString();
}

void SettingsStore::write(const QString& key, const QString& value)
{
    settings_->setValue(keyPath(key), value);
    // The write is synced at once, so status() reports on this write.
    settings_->sync();
    switch (settings_->status()) {
    case QSettings::NoError: return;
    // An access error maps to PermissionDenied and a format error to PathFileAccess, each naming
    // the store's file.
    case QSettings::AccessError: raise(err::PermissionDenied, settings_->fileName());
    case QSettings::FormatError: raise(err::PathFileAccess, settings_->fileName());
    }
}

bool SettingsStore::readBoolean(const QString& key, const QString& defaultValue) const
{
    return ToBoolean(read(key, defaultValue));
}

bool ToBoolean(const QString& text)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // The text is trimmed before conversion: " 0 " gives false, "-1" and "2.5" give true, and ""
    // fails conversion and raises TypeMismatch.
    const double number = text.trimmed().toDouble(&ok);
    if (!ok)
        raise(Failure{err::TypeMismatch, standardDescription(err::TypeMismatch)});
    return number != 0.0;
}

QString BooleanText(bool value)
{
    // These are the texts ToBoolean reads back.
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace qm
