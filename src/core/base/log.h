#pragma once

#include <QString>

#include <exception>

// The program log: every line goes to the logging pack's root logger, to which
// the language module attaches the log file.
void LogDebug(const QString& text);
void LogInfo(const QString& text);
void LogWarn(const QString& text);
void LogError(const QString& text);

// "<Class>.<Routine>() error message: <message>" at error level.
void LogRoutineError(const char* className, const char* routine, const QString& message);
void LogRoutineError(const char* className, const char* routine, const std::exception& e);
