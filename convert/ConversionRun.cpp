#include "ConversionRun.h"

#include "EntryConversion.h"
#include "WordService.h"

#include "filelist/FileList.h"
#include "support/ApplicationError.h"
#include "support/FileUtils.h"
#include "support/GuardedSteps.h"
#include "support/MessageBoxes.h"
#include "support/PathUtils.h"
#include "support/TemporaryFolder.h"
#include "support/WindowPointer.h"

namespace qm {

void ChooseOutputPath(GuardedSteps& run, const QString& entryPath,
                      const OutputDestination& destination, QString& outputPath)
{
    const QString rtf = QStringLiteral(".rtf");
    if (run.test(130, [&] { return destination.Option1Selected(); })) {
        run.step(132, [&] {
            const QString base = StripExtension(GetFileName(entryPath));
            outputPath = CollapseBackslashes(destination.FolderText() + kSeparator + base + rtf);
        });
        return;
    }
    if (run.test(134, [&] { return destination.Option2Selected(); })) {
        run.step(136, [&] {
            const QString base = StripExtension(GetFileName(entryPath));
            outputPath = CollapseBackslashes(GetFolderPath(entryPath) + kSeparator + base + rtf);
        });
    }
}

void PushButton2_Click(ConversionRunContext& c)
{
    GuardedSteps op(c.boxes, QString::fromUtf16(location::PushButton2_Click));
    op.setAbandoned(c.windowClosed);
    // Every yield may have closed the window, which ends the program; the run is
    // then abandoned where it stands.
    const auto yieldAt = [&](int step) {
        op.step(step, [&] {
            if (c.yield)
                c.yield();
        });
        return !(c.windowClosed && c.windowClosed());
    };

    if (c.ConversionBusy)
        return; // 100
    c.ConversionBusy = true; // 102
    if (!yieldAt(104))
        return;

    const auto finish = [&] { c.ConversionBusy = false; }; // 214
    if (op.test(106, [&] { return c.list.Count() == 0; })) {
        op.step(212, [&] { c.boxes.inform(QString::fromUtf16(kNoFilesAdded)); });
        return finish();
    }
    const bool destinationReady = op.test(108, [&] {
        return FolderExists(c.destination.FolderText()) || c.destination.Option2Selected();
    });
    if (!destinationReady) {
        op.step(210, [&] { c.boxes.inform(QString::fromUtf16(kFolderDoesNotExist)); });
        return finish();
    }
    // Every entry is copied into the temporary folder first; without it each one
    // would fail with a file the user never heard of.
    if (!TemporaryFolderUsable(c.temporaryFolder)) {
        c.boxes.inform(QString::fromUtf16(kTemporaryFolderUnusable).arg(c.temporaryFolder));
        return finish();
    }
    if (!op.test(110, [&] { return !WordOpenCancelsRun(c.registry, c.boxes); }))
        return finish();
    if (!yieldAt(112))
        return;

    int n = 0;
    op.step(114, [&] { n = c.list.Count(); });
    QString entryPath;
    QString outputPath; // belongs to the run: kept when no destination is selected
    const EntryServices services{c.registry, c.temporaryFolder, c.yield};
    for (int i = 1; i <= n; ++i) {
        if (!yieldAt(116))
            return;
        op.step(118, [&] { c.pointer.setMousePointer(PointerValue::Hourglass); });
        op.step(120, [&] {
            const int count = c.list.Count();
            if (count == 0)
                raise(err::DivisionByZero);
            c.progress.setPosition(double(i) / double(count) * 100.0);
        });
        // A position that no longer exists has no message to convert: it is
        // reported here and the run goes on with the next entry.
        if (!op.step(122, [&] { entryPath = c.list.Text(i); }))
            continue;
        op.step(124, [&] {
            c.progress.setText(QString::fromUtf16(kProcessingPrefix) + GetFileName(entryPath));
        });
        if (!yieldAt(126))
            return;
        ChooseOutputPath(op, entryPath, c.destination, outputPath);
        ConvertEntry(op, entryPath, outputPath, services);
        if (c.windowClosed && c.windowClosed())
            return;
    }
    op.step(202, [&] { c.pointer.setMousePointer(PointerValue::Default); });
    op.step(204, [&] { c.progress.setPosition(0); });
    op.step(206, [&] { c.progress.setText(QString::fromUtf16(kProgressBarIdleText)); });
    op.step(208, [&] { c.boxes.inform(QString::fromUtf16(kDone)); });
    finish();
}

} // namespace qm
