/*
 * Records the sample folder's file paths as one enciphered setting and later reads that record
 * back into the file list. The snapshot joins full paths with '|', and loading splits on the same
 * character. Both cipher calls use the same key and yield, so the record reads back as it was
 * written.
 */
#include "SampleFiles.h"

#include "TextCipher.h"

#include "filelist/FileList.h"
#include "support/FileUtils.h"
#include "support/MessageBoxes.h"
#include "support/PathUtils.h"
#include "support/SettingsStore.h"

namespace qm {

namespace {
constexpr QChar kRecordSeparator = QLatin1Char('|');
}

QString SampleFolder(const QString& programFolder)
{
    return programFolder + kSeparator + QString::fromUtf16(kSamplesFolderName);
}

void TakeSampleSnapshot(const SampleServices& services)
{
    const QString folder = SampleFolder(services.programFolder);
    const QStringList names = ListFiles(folder, QStringLiteral("*.*"));
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names)
        paths << folder + kSeparator + name;
    const QString record = paths.join(kRecordSeparator);
    services.settings.write(QString::fromUtf16(kSnapshotKey),
                            EncipherText(record, kSampleKey, services.yield));
}

void LoadSampleFiles(FileList& list, MessageBoxes& boxes, const SampleServices& services)
{
    // An absent record reads as the empty one: nothing to load, the question all the same.
    const QString stored = services.settings.read(QString::fromUtf16(kSnapshotKey), QString());
    const QString record = DecipherText(stored, kSampleKey, services.yield);
    // An empty record gives no paths, not the single empty path that split would return.
    const QStringList paths = record.isEmpty() ? QStringList() : record.split(kRecordSeparator);
    for (const QString& path : paths) {
        // Skipping missing or already listed paths keeps repeated loads from adding duplicates.
        if (FileExists(path) && !list.ListContains(path))
            list.Append(path);
    }
    if (boxes.askYesNo(QString::fromUtf16(kOpenSampleFolderQuestion)) && services.openUrl)
        services.openUrl(QUrl::fromLocalFile(SampleFolder(services.programFolder) + kSeparator));
}

} // namespace qm
