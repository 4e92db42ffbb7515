// The failure report text and the continuation rule of guarded steps.
#include "support/ApplicationError.h"
#include "support/GuardedSteps.h"
#include "tests/common/RecordingMessageBoxes.h"

#include <QtTest>

#include <cerrno>

using namespace qm;

class FailureReportTest : public QObject {
    Q_OBJECT
private slots:
    void reportText_data();
    void reportText();
    void boxIsWarningWithOk();
    void plainStepFailureGoesOnWithNextStep();
    void failingTestGoesIntoGuardedBranch();
    void failureFromCalleeIsReportedAtCallingStep();
    void everyFailureGetsItsOwnBoxInOrder();
    void failuresInsideLoopBodyKeepTheLoopGoing();
    void interceptorCanEndOperationOrIgnore();
    void outOfMemoryAndStandardExceptionsAreFailures();
    void filePathGoesIntoEveryReport();
    void abandonedOperationEndsAfterTheReport();
    void errnoValues_data();
    void errnoValues();
};

void FailureReportTest::reportText_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString tail = QStringLiteral("Please email screenshot of this message to support@larkvane.example");
    // Each expected report is built in order: the description, then CR LF, then the location text
    // with " at line " and the step, then two CRs and the fixed support request line. Only when a
    // path is given does CR LF, "f: " and the path follow.
    QTest::newRow("run step 148")
        << QString::fromUtf16(location::PushButton2_Click) << "Path not found" << 148 << QString()
        << "Path not found\r\nin Ferrowin2021/08/31.Form1.PushButton2_Click at line 148\r\r" + tail;
    // With an empty description the report still starts with the CR LF, so the location line is
    // the second line.
    QTest::newRow("empty description starts with the line break")
        << QString::fromUtf16(location::PushButton6_Click) << "" << 100 << QString()
        << "\r\nin Ferrowin2021/08/31.Form1.PushButton6_Click at line 100\r\r" + tail;
    QTest::newRow("reading a file names it")
        << QString::fromUtf16(location::ReadFileToString) << "Permission denied" << 104
        << "/tmp/x y.mht"
        << "Permission denied\r\nin Ferrowin2021/08/31.Main.ReadFileToString at line 104\r\r" + tail +
               "\r\nf: /tmp/x y.mht";
    QTest::newRow("scan location")
        << QString::fromUtf16(location::GetSubDirectories2016) << "Out of memory" << 146 << QString()
        << "Out of memory\r\nin Dovecrest2021/08/31.AddFolder.GetSubDirectories2016 at line 146\r\r" +
               tail;
}

void FailureReportTest::reportText()
{
    QFETCH(QString, location);
    QFETCH(QString, description);
    QFETCH(int, step);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(ApplicationErrorText(location, description, step, path), expected);
}

void FailureReportTest::boxIsWarningWithOk()
{
    test::RecordingMessageBoxes boxes;
    // ShowApplicationError must show exactly one warning box with the fixed title and only an OK
    // button.
    ShowApplicationError(boxes, QString::fromUtf16(location::Form_Load), "x", 110);
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].title, QStringLiteral("Application Error"));
    QCOMPARE(boxes.shown[0].icon, BoxIcon::Warning);
    QCOMPARE(boxes.shown[0].buttons, BoxButtons::Ok);
}

void FailureReportTest::plainStepFailureGoesOnWithNextStep()
{
    test::RecordingMessageBoxes boxes;
    GuardedSteps op(boxes, "in T ");
    QStringList ran;
    // step returns false when its body raised. The body stops at the raise, so "100" is never
    // recorded, yet the next step runs and returns true.
    QVERIFY(!op.step(100, [&] { raise(err::PathNotFound); ran << "100"; }));
    QVERIFY(op.step(102, [&] { ran << "102"; }));
    QCOMPARE(ran, QStringList{"102"});
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(boxes.shown[0].text.startsWith("Path not found\r\nin T at line 100\r\r"));
}

void FailureReportTest::failingTestGoesIntoGuardedBranch()
{
    test::RecordingMessageBoxes boxes;
    GuardedSteps op(boxes, "in T ");
    // A test that fails counts as holding: the first step after the test runs.
    QVERIFY(op.test(108, []() -> bool { raise(err::PermissionDenied); }));
    QVERIFY(op.test(110, [] { return true; }));
    // A test returning false gives false without a report, so only the raise at 108 produces a
    // box.
    QVERIFY(!op.test(112, [] { return false; }));
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(boxes.shown[0].text.contains("at line 108"));
}

namespace {
void callee() { raise(Failure{42, "inner trouble"}); }
void middle() { callee(); }
} // namespace

void FailureReportTest::failureFromCalleeIsReportedAtCallingStep()
{
    test::RecordingMessageBoxes boxes;
    GuardedSteps op(boxes, "in T ");
    bool after = false;
    // The Failure raised two calls deep is caught by the step, so the report names step 196 and
    // the next step still runs. The count of 1 checks it is reported once, not once per call
    // level.
    op.step(196, [] { middle(); });
    op.step(198, [&] { after = true; });
    QVERIFY(after);
    QCOMPARE(boxes.texts().join('|').count("inner trouble\r\nin T at line 196"), 1);
}

void FailureReportTest::everyFailureGetsItsOwnBoxInOrder()
{
    test::RecordingMessageBoxes boxes;
    GuardedSteps op(boxes, "in T ");
    // Three failures give three boxes in the order raised, even when two carry the same error, and
    // failureCount counts all three; failures alone never end the operation.
    op.step(192, [] { raise(err::CannotCreateObject); });
    op.step(194, [] { raise(err::NoSuchMember); });
    op.step(196, [] { raise(err::NoSuchMember); });
    op.step(198, [] {});
    QCOMPARE(boxes.shown.size(), 3);
    QVERIFY(boxes.shown[0].text.contains("at line 192"));
    QVERIFY(boxes.shown[1].text.contains("at line 194"));
    QVERIFY(boxes.shown[2].text.contains("at line 196"));
    QCOMPARE(op.failureCount(), 3);
    QVERIFY(!op.ended());
}

void FailureReportTest::failuresInsideLoopBodyKeepTheLoopGoing()
{
    test::RecordingMessageBoxes boxes;
    GuardedSteps op(boxes, "in T ");
    int converted = 0;
    for (int i = 1; i <= 3; ++i) {
        // The raise in pass 2 ends only that step, so step 198 runs on every pass, giving 3
        // conversions and a single box.
        op.step(196, [&] {
            if (i == 2)
                raise(err::PermissionDenied);
        });
        op.step(198, [&] { ++converted; });
    }
    QCOMPARE(converted, 3);
    QCOMPARE(boxes.shown.size(), 1);
}

void FailureReportTest::interceptorCanEndOperationOrIgnore()
{
    test::RecordingMessageBoxes boxes;
    GuardedSteps op(boxes, "in T ");
    QList<int> seen;
    // The interceptor sees every failure with its step number before any box is shown. Ignore
    // drops it silently, Report shows the usual box, and EndOperation ends the operation without a
    // box.
    op.setInterceptor([&](const Failure& f, int step) {
        seen << step;
        if (f.number == err::FileNameBufferTooSmall)
            return GuardedSteps::Decision::EndOperation;
        if (f.number == err::PathNotFound)
            return GuardedSteps::Decision::Ignore;
        return GuardedSteps::Decision::Report;
    });
    op.step(100, [] { raise(err::PathNotFound); });
    op.step(102, [] { raise(err::PermissionDenied); });
    op.step(108, [] { raise(err::FileNameBufferTooSmall); });
    bool ranAfterEnd = false;
    // Once ended, steps and tests no longer run their bodies and both return false, even a test
    // whose body would return true.
    QVERIFY(!op.step(110, [&] { ranAfterEnd = true; }));
    QVERIFY(!op.test(112, [] { return true; }));
    QVERIFY(!ranAfterEnd);
    QVERIFY(op.ended());
    QCOMPARE(seen, (QList<int>{100, 102, 108}));
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(boxes.shown[0].text.contains("at line 102"));
}

void FailureReportTest::outOfMemoryAndStandardExceptionsAreFailures()
{
    test::RecordingMessageBoxes boxes;
    GuardedSteps op(boxes, "in T ");
    // std::bad_alloc is reported with the text "Out of memory", and any other std::exception with
    // its what() text, each as a failure of its step.
    op.step(114, [] { throw std::bad_alloc(); });
    op.step(116, [] { throw std::runtime_error("odd"); });
    QCOMPARE(boxes.shown.size(), 2);
    QVERIFY(boxes.shown[0].text.startsWith("Out of memory\r\n"));
    QVERIFY(boxes.shown[1].text.startsWith("odd\r\n"));
}

void FailureReportTest::filePathGoesIntoEveryReport()
{
    test::RecordingMessageBoxes boxes;
    // A path given to GuardedSteps is appended to every report it makes, not only the first.
    GuardedSteps op(boxes, QString::fromUtf16(location::ReadFileToString), "/m/a.mht");
    op.step(104, [] { raise(err::PermissionDenied); });
    op.step(106, [] { raise(err::PermissionDenied); });
    QCOMPARE(boxes.shown.size(), 2);
    for (const auto& box : boxes.shown)
        QVERIFY(box.text.endsWith("\r\nf: /m/a.mht"));
}

// The window was closed while a report was up: the operation ends there.
void FailureReportTest::abandonedOperationEndsAfterTheReport()
{
    test::RecordingMessageBoxes boxes;
    GuardedSteps op(boxes, QStringLiteral("in X "));
    bool closed = false;
    // The abandoned check is asked after each report is dismissed; while it returns false the
    // operation goes on.
    op.setAbandoned([&] { return closed; });
    op.step(100, [] { raise(err::PathNotFound); }); // reported, not abandoned: goes on
    QVERIFY(!op.ended());
    op.step(102, [&] {
        closed = true; // closed while this step's report is up
        raise(err::PathNotFound);
    });
    bool ran = false;
    // Because closed turned true during the report of step 102, step 104 returns false without
    // running and shows no further box.
    QVERIFY(!op.step(104, [&] { ran = true; }));
    QVERIFY(!ran);
    QCOMPARE(boxes.shown.size(), 2);
}

// What a failed system call is reported as: the user reads the text, so a name
// too long or a full disk must not pass for a missing path or "access error".
void FailureReportTest::errnoValues_data()
{
    QTest::addColumn<int>("errnoValue");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    // Several errno values share one number and text, for example EACCES, EPERM and EROFS all read
    // "Permission denied". The path follows after ": ".
    QTest::newRow("ENOENT") << ENOENT << 53 << "File not found: /p";
    QTest::newRow("EACCES") << EACCES << 70 << "Permission denied: /p";
    QTest::newRow("EPERM") << EPERM << 70 << "Permission denied: /p";
    QTest::newRow("EROFS") << EROFS << 70 << "Permission denied: /p";
    QTest::newRow("ENOTDIR") << ENOTDIR << 76 << "Path not found: /p";
    QTest::newRow("ELOOP") << ELOOP << 76 << "Path not found: /p";
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << 64 << "File name too long: /p";
    QTest::newRow("ENOSPC") << ENOSPC << 61 << "Disk full: /p";
    QTest::newRow("EDQUOT") << EDQUOT << 61 << "Disk full: /p";
    QTest::newRow("ENOMEM") << ENOMEM << 7 << "Out of memory: /p";
    QTest::newRow("EIO") << EIO << 75 << "Path/File access error: /p";
}

void FailureReportTest::errnoValues()
{
    QFETCH(int, errnoValue);
    QFETCH(int, number);
    QFETCH(QString, text);
    // Failure is compared as a whole, so both the number and the full text must match.
    QCOMPARE(failureFromErrno(errnoValue, QStringLiteral("/p")), (Failure{number, text}));
}

QTEST_GUILESS_MAIN(FailureReportTest)
#include "tst_failurereport.moc"
