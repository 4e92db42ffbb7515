#pragma once
// quillmere-convert: the conversion run's path for each file, without a window,
// for one file or a whole archive (see BatchOptions.h for its options).

#include "BatchPlan.h"
#include "engine/automation/ClassRegistry.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace qm {

// The whole command: arguments without the program name. Prints the output path
// of each converted file on `out`, "FILE: reason" for each failed one and a
// summary on `err`; returns 0 when every file converted (or was skipped), 1
// when any failed, 2 for a usage error. With a worker program, files are
// converted by worker processes of it (--jobs of them); without one, here.
int RunCommandLine(const QStringList& arguments, const automation::ClassRegistry& registry,
                   QTextStream& out, QTextStream& err, const QString& workerProgram = QString());

} // namespace qm
