#pragma once
// GMime's headers (through GLib) use "signals" as a member name, which Qt defines
// as a keyword macro; include GMime through this header in Qt code.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")
