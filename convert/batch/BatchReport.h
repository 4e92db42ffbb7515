#pragma once
// What a quillmere-convert batch tells: a line per result or failure and a
// status line on the terminal (ProgressLine.h), one JSON object per entry in
// the report, written as each entry is done, and a summary at the end.

#include "BatchPlan.h"
#include "EntryOutcome.h"
#include "ProgressLine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace qm {

class BatchReporter {
public:
    // report may be null; console says where the output goes and what is asked
    // for (ConsoleChoice decides what is printed); total gives the status line's
    // total, -1 while it is not known.
    BatchReporter(QTextStream& out, QTextStream& err, QFile* report, const ConsoleSetting& console = {},
                  std::function<qint64()> total = {});

    void converted(const BatchEntry& entry, const EntryOutcome& outcome);
    void notConverted(const BatchEntry& entry); // skipped, or failed before starting
    void summary();

    // The load file the entries' rows go to (null: none); its rows come as
    // the entries are done.
    void setLoadFile(class LoadFileWriter* loadFile) { loadFile_ = loadFile; }

    // What combined documents carry on from the one before (the run's
    // documents are made one after another when they do): the number of the
    // next page to stamp (0 while none is known), and the messages shown so far
    // (--dedupe: key -> where).
    qint64 nextStamp() const { return nextStamp_; }
    const QJsonObject& shown() const { return shown_; }

    int convertedCount() const { return converted_; }
    int failedCount() const { return failed_; }
    int skippedCount() const { return skipped_; }

private:
    void record(const BatchEntry& entry, const QString& status, const QStringList& failures, qint64 ms,
                const QString& reason = QString());

    BatchConsole console_;
    QFile* report_;
    class LoadFileWriter* loadFile_ = nullptr;
    qint64 nextStamp_ = 0;
    QJsonObject shown_;
    int converted_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
    QElapsedTimer clock_;
};

} // namespace qm
