#pragma once

// What the system's error numbers mean to a user; one file per platform. An
// error is an errno value, or on a system with numbers of its own one of
// those above fs::kSystemError (Env.h).
namespace kestrin::system_errors {

// The code of the error table (2, 3, 4, 5, 101), 0 where it has none.
int TableCode(int error);
// The number a message shows: the errno value, or the system's own number.
int Number(int error);
// What it means in German, whatever the locale; null for none.
const char* Text(int error);

} // namespace kestrin::system_errors
