// Path string routines, each case run with '\' and with the native '/'.
#include "support/PathUtils.h"

#include <QtTest>

using namespace qm;

// Qt Test runs each slot once per row of its matching _data slot. The columns are fetched by name
// and type, so each QFETCH must match an addColumn exactly.
class PathUtilsTest : public QObject {
    Q_OBJECT
private slots:
    void routines_data();
    void routines();
    void stripExtension_data();
    void stripExtension();
};

namespace {
// The cases are written with '\'; the slash form swaps every '\' for '/'.
void addBothForms(const char* name, const char* routine, const QString& input, const QString& expected)
{
    // The first row keeps the case as written and passes '\' as the separator.
    QTest::addRow("%s [backslash]", name) << routine << QChar(u'\\') << input << expected;
    // Copies are taken because QString::replace works in place and the parameters are const. For
    // example, `C:\mail\a.eml` becomes `C:/mail/a.eml`, while the expected `a.eml` stays the same.
    QString in = input, out = expected;
    QTest::addRow("%s [slash]", name) << routine << QChar(u'/') << in.replace('\\', '/')
                                      << out.replace('\\', '/');
}
} // namespace

void PathUtilsTest::routines_data()
{
    // The routine text picks the function in routines(). Any name other than GetFileName or
    // GetFolderPath falls through to CollapseBackslashes.
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QChar>("sep");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    addBothForms("name of a path", "GetFileName", R"(C:\mail\a.eml)", "a.eml");
    addBothForms("name of empty", "GetFileName", "", "");
    addBothForms("name without separator", "GetFileName", "a.eml", "a.eml");
    addBothForms("name of folder path", "GetFileName", R"(C:\mail\)", "");

    // The folder keeps its trailing separator, so the folder joined with the name gives back the
    // input.
    addBothForms("folder of a path", "GetFolderPath", R"(C:\mail\a.eml)", R"(C:\mail\)");
    addBothForms("folder of root file", "GetFolderPath", R"(C:\a.eml)", R"(C:\)");
    addBothForms("folder without separator", "GetFolderPath", "a.eml", "");
    addBothForms("folder of folder path", "GetFolderPath", R"(C:\mail\)", R"(C:\mail\)");
    addBothForms("folder of empty", "GetFolderPath", "", "");

    addBothForms("collapse empty", "CollapseBackslashes", "", "");
    addBothForms("collapse drive path", "CollapseBackslashes", R"(C:\mail\\a.eml)", R"(C:\mail\a.eml)");
    addBothForms("collapse network path", "CollapseBackslashes", R"(\\srv\share\m\\a.eml)",
                 R"(\\srv\share\m\a.eml)");
    // With '\' one leading separator becomes a network prefix; with '/' it is
    // the root of an absolute path and stays single.
    QTest::newRow("single leading [backslash]")
        << "CollapseBackslashes" << QChar(u'\\') << R"(\srv\a)" << R"(\\srv\a)";
    QTest::newRow("single leading [slash]") << "CollapseBackslashes" << QChar(u'/') << "/home//a" << "/home/a";
    // A lone root separator is kept as it is and is not made into a network prefix.
    QTest::newRow("root only [slash]") << "CollapseBackslashes" << QChar(u'/') << "/" << "/";
    // A leading run longer than two shrinks to exactly two. In slash form, `////srv/a` becomes
    // `//srv/a`.
    addBothForms("many leading become two", "CollapseBackslashes", R"(\\\\srv\a)", R"(\\srv\a)");
    addBothForms("separators only", "CollapseBackslashes", R"(\\\\\)", R"(\\)");
    addBothForms("three inside become two", "CollapseBackslashes", R"(C:\a\\\b)", R"(C:\a\\b)");
    addBothForms("four inside become two", "CollapseBackslashes", R"(C:\a\\\\b)", R"(C:\a\\b)");
    addBothForms("nothing to collapse", "CollapseBackslashes", R"(C:\a\b)", R"(C:\a\b)");
}

// If a data row misspells the routine, it silently tests CollapseBackslashes instead.
void PathUtilsTest::routines()
{
    QFETCH(QString, routine);
    QFETCH(QChar, sep);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QString result;
    if (routine == "GetFileName")
        result = GetFileName(input, sep);
    else if (routine == "GetFolderPath")
        result = GetFolderPath(input, sep);
    else
        result = CollapseBackslashes(input, sep);
    QCOMPARE(result, expected);
}

void PathUtilsTest::stripExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << "";
    // Only the last extension goes: `a.b.eml` gives `a.b`.
    QTest::newRow("last extension only") << "a.b.eml" << "a.b";
    QTest::newRow("no dot") << "note" << "note";
    // A dot at the start does not count as an extension, so `.eml` is kept whole. A trailing dot
    // is removed, leaving `a`.
    QTest::newRow("only dot first") << ".eml" << ".eml";
    QTest::newRow("trailing dot") << "a." << "a";
}

void PathUtilsTest::stripExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(StripExtension(name), expected);
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(PathUtilsTest)
#include "tst_pathutils.moc"
