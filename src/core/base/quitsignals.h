#pragma once

// A clean end on SIGTERM and SIGINT (a desktop logout, Ctrl+C): the handlers
// only write the signal's number to a pipe; a notifier on the thread that
// installed them (the UI thread) reads it there and calls onSignal, which
// closes the program's window the way its own Exit command does.

#include <QString>

#include <functional>

// Installs the handlers and the notifier once; later calls only replace
// onSignal. False when the pipe or the handlers cannot be set up.
bool InstallQuitSignals(std::function<void(int signal)> onSignal);
// Puts the handlers back where a library replaced them (the database client
// installs its own when it first attaches); nothing before InstallQuitSignals.
void ReapplyQuitSignalHandlers();
// Whether the handlers of InstallQuitSignals are the ones in place now.
bool QuitSignalHandlersInPlace();
// "SIGTERM", "SIGINT", else "signal <n>".
QString QuitSignalName(int signal);
