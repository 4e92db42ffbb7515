#pragma once
// GMime pulls in GIO, whose headers use "signals" as a name; Qt defines it as a
// keyword macro. Include GMime through here.

#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")
