// The main of a folder's test program: runs the one test its first argument
// names, with the rest of the arguments, as that test's own program would.
#include "tests/common/TestMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace qm::test {

static std::map<std::string, TestMainFunction>& Tests()
{
    static std::map<std::string, TestMainFunction> tests;
    return tests;
}

TestEntry::TestEntry(const char* file, TestMainFunction main)
{
    std::string name = file;
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    if (!Tests().emplace(name, main).second) {
        std::fprintf(stderr, "two tests are named %s\n", name.c_str());
        std::abort();
    }
}

} // namespace qm::test

int main(int argc, char* argv[])
{
    const auto& tests = qm::test::Tests();
    const auto test = argc > 1 ? tests.find(argv[1]) : tests.end();
    if (test == tests.end()) {
        std::fprintf(stderr, "usage: %s TEST [Qt Test options]\nTEST is one of:\n", argv[0]);
        for (const auto& [name, main] : tests)
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // The test sees the command line its own program would: its name (which Qt
    // takes the application's name from), in this program's folder, then its options.
    std::string self = argv[0];
    const auto slash = self.find_last_of('/');
    self = (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + test->first;
    argv[1] = self.data();
    return test->second(argc - 1, argv + 1);
}
