// The Qt Gui set and the widgets of the window and its dialogs
// (cmake/BuildSpeed.cmake).
#pragma once

#include "QtGui.h"

#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
