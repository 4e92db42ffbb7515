#pragma once
// quillmere-convert --summarize: the reports of the shards of one job summed
// up: counts by status, the failures, and, given the --list of the whole job,
// the items no report has and those converted more than once.

#include <QStringList>
#include <QTextStream>

namespace qm {

// Prints the summary on `out`; returns 0 when every item is converted or
// skipped exactly once, 1 when something failed, is missing or was done twice,
// 2 when a file cannot be read.
int SummarizeReports(const QStringList& reports, const QString& expectedList, QTextStream& out, QTextStream& err);

} // namespace qm
