// libFuzzer entry: build with tools/fuzz.sh (clang, -fsanitize=fuzzer).
#include "FuzzOpenSave.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qm::test::FuzzInitialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qm::test::FuzzOpenAndSave(data, size);
    return 0;
}
