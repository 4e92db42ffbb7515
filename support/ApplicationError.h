#pragma once
// The "Application Error" report: what failed, where, at which step, and whom to tell.

#include "MessageBoxes.h"

#include <QString>

namespace qm {

inline constexpr char16_t kSupportAddress[] = u"support@larkvane.example";

// Location texts of the operations that report failures. Each ends in one space.
namespace location {
inline constexpr char16_t ReadFileToString[] = u"in Ferrowin2021/08/31.Main.ReadFileToString ";
inline constexpr char16_t PushButton1_Click[] = u"in Ferrowin2021/08/31.Form1.PushButton1_Click ";
inline constexpr char16_t PushButton2_Click[] = u"in Ferrowin2021/08/31.Form1.PushButton2_Click ";
inline constexpr char16_t PushButton4_Click[] = u"in Ferrowin2021/08/31.Form1.PushButton4_Click ";
inline constexpr char16_t Form_Load[] = u"in Ferrowin2021/08/31.Form1.Form_Load ";
inline constexpr char16_t PushButton6_Click[] = u"in Ferrowin2021/08/31.Form1.PushButton6_Click ";
inline constexpr char16_t PushButton7_Click[] = u"in Ferrowin2021/08/31.Form1.PushButton7_Click ";
inline constexpr char16_t PushButton9_Click[] = u"in Ferrowin2021/08/31.Form1.PushButton9_Click ";
inline constexpr char16_t GetSubDirectories2016[] =
    u"in Dovecrest2021/08/31.AddFolder.GetSubDirectories2016 ";
} // namespace location

inline constexpr char16_t kApplicationErrorTitle[] = u"Application Error";

// The report text, byte for byte. filePath is appended (after CR LF "f: ") only
// when it is not null; ReadFileToString is the one operation that passes one.
QString ApplicationErrorText(const QString& locationText, const QString& description, int step,
                             const QString& filePath = QString());

// Shows the report (title "Application Error", warning icon, OK) and returns when
// the user has dismissed it.
void ShowApplicationError(MessageBoxes& boxes, const QString& locationText,
                          const QString& description, int step,
                          const QString& filePath = QString());
// The same for a failure with its number, which goes with the box as a value.
void ShowApplicationError(MessageBoxes& boxes, const QString& locationText, const Failure& failure, int step,
                          const QString& filePath = QString());

} // namespace qm
