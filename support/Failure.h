#pragma once
// A failure is a value: an error number and a description. Platform calls raise
// it (throw the value); the guarded operations of the window catch and report it.

#include <QString>

namespace qm {

// Error numbers the program relies on: every one of them, in one place.
namespace err {
inline constexpr int InvalidCall = 5;          // invalid procedure call or argument
inline constexpr int OutOfMemory = 7;
inline constexpr int DivisionByZero = 11;
inline constexpr int TypeMismatch = 13;        // a setting that does not convert to a Boolean
inline constexpr int FileNotFound = 53;
inline constexpr int DiskFull = 61;
inline constexpr int FileNameTooLong = 64;     // the first platform's number for a bad file name
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccess = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int ObjectNotSet = 91;        // a call through an empty automation handle
inline constexpr int ObjectRequired = 424;     // a value that holds no automation object
inline constexpr int CannotCreateObject = 429; // an automation class cannot be created
inline constexpr int NoSuchMember = 438;       // an object has no such member
inline constexpr int NamedArgumentNotFound = 448;
inline constexpr int ArgumentNotOptional = 449; // a required argument left out
inline constexpr int ServerUnavailable = 462;   // the automation instance has quit
inline constexpr int InvalidPicture = 481;      // a picture file that cannot be read
inline constexpr int FileNameBufferTooSmall = 20476; // the file dialog's buffer is too small
} // namespace err

struct Failure {
    qint32 number = 0;
    QString description;

    bool operator==(const Failure&) const = default;
};

// The standard description of a known error number (empty for unknown numbers).
QString standardDescription(int number);

// A failure with the standard description of its number, optionally naming a path.
Failure makeFailure(int number, const QString& path = {});

[[noreturn]] void raise(const Failure& failure);
[[noreturn]] void raise(int number, const QString& path = {});

// Maps an errno value of a failed system call to a failure (53, 61, 64, 70, 76
// or 75).
Failure failureFromErrno(int errnoValue, const QString& path = {});
[[noreturn]] void raiseErrno(int errnoValue, const QString& path = {});

} // namespace qm
