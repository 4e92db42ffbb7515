// The Qt Gui set and GMime with GLib and GIO, for the libraries that read
// messages through GMime (cmake/BuildSpeed.cmake). GIO uses "signals" as a
// name, which Qt defines as a keyword macro (as engine/input/reader/GMimeInclude.h).
#pragma once

#include "QtGui.h"

#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")
