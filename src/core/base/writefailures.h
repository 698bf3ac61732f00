#pragma once

// Files that a command could not write, gathered so that the command tells
// the user once, however many of its writes failed, and then goes on.
//
// A command opens a TWriteFailures on the UI thread for its whole body; every
// write through WriteWholeFile that fails on that thread while it is open is
// noted in it, and so is every failure given to NoteWriteFailure. Scopes
// nest: an inner scope hands its files to the outermost one, which reports
// them through the notifier when it closes. A failed write on the UI thread
// outside any scope is reported at once.

#include <QString>
#include <QStringList>

#include <functional>

class TWriteFailures
{
public:
    TWriteFailures();
    ~TWriteFailures();
    TWriteFailures(const TWriteFailures&) = delete;
    TWriteFailures& operator=(const TWriteFailures&) = delete;

    // The files noted so far in this scope or its inner ones, each once.
    QStringList Files() const;
    // Forgets them (a writer that names its own file instead of a temporary one).
    void Clear() { m_files.clear(); }

private:
    TWriteFailures* m_outer = nullptr;
    int m_uncaught = 0;
    QStringList m_files;
    friend void NoteWriteFailure(const QString& path);
};

// Notes a file that could not be written: in the open scope of this thread;
// with none open, reported at once on the UI thread and dropped on others.
void NoteWriteFailure(const QString& path);

// Receives the files of a closing outermost scope (never empty). With no
// notifier the files are only logged by the writers.
using TWriteFailureNotifier = std::function<void(const QStringList& files)>;
void SetWriteFailureNotifier(TWriteFailureNotifier notifier);
