#pragma once
// quillmere-convert [-o DIR] FILE...: the conversion run's path for each file,
// without a window. Copies the file to the temporary folder, prepares it, has the
// document service open it and save it as RTF next to the input (or into DIR),
// and prints one line per file.

#include "engine/automation/ClassRegistry.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace qm {

struct FileConversion {
    QString input;
    QString output;
    QStringList failures; // the failure reports, in order
    bool ok() const { return failures.isEmpty(); }
};

// The output path of an input: StripExtension(GetFileName(input)) + ".rtf", in
// outputFolder, or in the input's own folder when outputFolder is empty.
QString CommandLineOutputPath(const QString& input, const QString& outputFolder);

// Converts one file along the conversion run's own path (ConvertEntry), its
// failure reports collected instead of shown.
FileConversion ConvertOneFile(const QString& input, const QString& outputFolder,
                              const automation::ClassRegistry& registry);

// The whole command: arguments without the program name. Prints the output path
// of each converted file, "<input>: <reports>" for each failed one, and returns
// 0 when all files converted, 1 when any failed, 2 for a usage error.
int RunCommandLine(const QStringList& arguments, const automation::ClassRegistry& registry,
                   QTextStream& out, QTextStream& err);

} // namespace qm
