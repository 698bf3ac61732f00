#include "core/base/writefailures.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <utility>

namespace {

thread_local TWriteFailures* t_innermost = nullptr;

TWriteFailureNotifier& notifier()
{
    static TWriteFailureNotifier n;
    return n;
}

void report(const QStringList& files)
{
    if (files.isEmpty() || !notifier())
        return;
    try {
        notifier()(files);
    } catch (...) {
        // Reporting must not end the command (nor run from a destructor into terminate).
    }
}

} // namespace

TWriteFailures::TWriteFailures() : m_outer(t_innermost), m_uncaught(std::uncaught_exceptions())
{
    t_innermost = this;
}

TWriteFailures::~TWriteFailures()
{
    t_innermost = m_outer;
    if (m_outer) {
        for (const QString& f : std::as_const(m_files))
            if (!m_outer->m_files.contains(f))
                m_outer->m_files.append(f);
        return;
    }
    // No modal message while an exception passes through the command.
    if (std::uncaught_exceptions() > m_uncaught)
        return;
    report(m_files);
}

QStringList TWriteFailures::Files() const
{
    return m_files;
}

void NoteWriteFailure(const QString& path)
{
    if (!t_innermost) {
        // Workers write caches that are made again; their failures are theirs.
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            report({path});
        return;
    }
    if (!t_innermost->m_files.contains(path))
        t_innermost->m_files.append(path);
}

void SetWriteFailureNotifier(TWriteFailureNotifier n)
{
    notifier() = std::move(n);
}
