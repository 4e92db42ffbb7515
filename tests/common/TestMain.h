#pragma once
// The test classes of one area of tests/ share one program (tests/CMakeLists.txt,
// quill_test). Each test file still ends in QTEST_MAIN, QTEST_GUILESS_MAIN or
// QTEST_APPLESS_MAIN; after this header that line defines no main() but enters
// the very same main, under the file's name, into the program's table, and the
// program runs the test its first argument names:
//
//     build/tests/engine/tests_engine tst_pst -v2

#include <QtTest/qtest.h>

namespace qm::test {

using TestMainFunction = int (*)(int argc, char* argv[]);

// Enters `main` under the name of `file` without folder and extension
// ("tst_pst" for ".../tst_pst.cpp").
struct TestEntry {
    TestEntry(const char* file, TestMainFunction main);
};

} // namespace qm::test

#ifndef QTEST_MAIN_WRAPPER
#error "QtTest no longer defines QTEST_MAIN_WRAPPER: tests/common/TestMain.h needs a look"
#endif

// Qt's own main of a test (qtest.h), as a function of the file.
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) \
    static int quillTestMain(int argc, char* argv[]) \
    { \
        TESTLIB_SELFCOVERAGE_START(#TestObject) \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        __VA_ARGS__ \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    } \
    static const qm::test::TestEntry quillTestEntry(__FILE__, quillTestMain);
