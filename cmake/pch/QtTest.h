// What the test classes include: the widgets set, Qt Test, and the header
// that lets the test classes of one area share one program
// (tests/common/TestMain.h; cmake/BuildSpeed.cmake). <QTest>, not Qt Test's
// whole module: a larger header set costs every file to load.
#pragma once

#include "QtWidgets.h"

#include <QSignalSpy>
#include <QTest>

#include "tests/common/TestMain.h"
