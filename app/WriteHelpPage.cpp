// Writes the program's help page: the README, read as Markdown and written as
// one HTML page with a little style of its own. The build puts the page beside
// the program; installing puts it in share/doc/quillmere/.
// Usage: quill_writehelp <README.md> <page.html>
//
// Qt reads the Markdown (QTextDocument, GitHub dialect: tables too), so the page
// needs nothing that the program does not already link.

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstdio>

namespace {

// Qt writes the document's default font into the body; the page uses the
// reader's own fonts instead, in a column that is easy to read.
const char kStyle[] = R"(<style type="text/css">
body { font-family: sans-serif; line-height: 1.45; max-width: 48em; margin: 1.5em auto; padding: 0 1em; }
pre { font-family: monospace; background: #f3f3f3; padding: 0.5em 0.8em; white-space: pre-wrap; }
code { font-family: monospace; }
table { border-collapse: collapse; }
td, th { border: 1px solid #bbb; padding: 0.25em 0.5em; vertical-align: top; }
</style>
)";

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen"); // a build step: no window system needed
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: quill_writehelp <README.md> <page.html>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quill_writehelp: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(in.readAll()), QTextDocument::MarkdownDialectGitHub);
    document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Quillmere"));
    QString html = document.toHtml();
    html.replace(QRegularExpression(QStringLiteral("<body style=\"[^\"]*\">")), QStringLiteral("<body>"));
    html.replace(QStringLiteral("</head>"), QString::fromUtf8(kStyle) + QStringLiteral("</head>"));

    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(html.toUtf8()) < 0) {
        std::fprintf(stderr, "quill_writehelp: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
