#include "RtfCodePage.h"

namespace qm::engine {

namespace {
// Characters of 0x80 to 0x9F in windows-1252; 0 where the code page has a hole.
constexpr char16_t HighControlRange[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      //
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
} // namespace

int Windows1252Byte(char16_t character)
{
    if (character < 0x80)
        return character;
    if (character >= 0xA0 && character <= 0xFF)
        return character; // Latin-1 part
    for (int i = 0; i < 32; ++i) {
        if (HighControlRange[i] != 0 && HighControlRange[i] == character)
            return 0x80 + i;
    }
    return -1;
}

} // namespace qm::engine
