// libFuzzer entry of one reader, named by QUILL_FUZZ_READER when it is
// compiled (fuzz_msg, fuzz_rtf, ...): build and run with tools/fuzz.sh READER.
#include "FuzzReaders.h"

#include <QtGlobal>

#include <glib.h>

#include <cstdio>
#include <cstdlib>

namespace {
const qm::test::FuzzReader* reader = nullptr;

// Qt's, GLib's and the engine's log lines would bury libFuzzer's own and slow
// it down: only a fatal one (a failed assertion, say) is shown. QUILL_FUZZ_LOG=1
// keeps all.
void fatalOnly(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void glibFatalOnly(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    if (level & (G_LOG_FLAG_FATAL | G_LOG_LEVEL_ERROR))
        std::fprintf(stderr, "%s: %s\n", domain ? domain : "GLib", message);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    reader = qm::test::FuzzReaderNamed(QUILL_FUZZ_READER);
    if (!reader) {
        std::fprintf(stderr, "no fuzz entry for the reader %s\n", QUILL_FUZZ_READER);
        std::abort();
    }
    if (qEnvironmentVariable("QUILL_FUZZ_LOG") != QLatin1String("1")) {
        qInstallMessageHandler(fatalOnly);
        g_log_set_default_handler(glibFatalOnly, nullptr);
    }
    qm::test::FuzzInitialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    reader->run(data, size);
    return 0;
}
