// Holds one engine instance in the user's running table for a test in another
// process: prints "ready", then "quit" on the line "quit" tells the instance to
// quit; the process ends at the end of its input (or when it is killed).
#include "NullDocumentBackend.h"

#include "engine/automation/EngineApplication.h"

#include <cstdio>
#include <cstring>

int main()
{
    using namespace qm::automation;
    ObjectPtr engine = CreateEngineApplication(RunningTable::forUser(), std::make_shared<qm::test::NullDocumentBackend>());
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "quit", 4) == 0) {
            invoke(engine, u"Quit");
            std::printf("quit\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
