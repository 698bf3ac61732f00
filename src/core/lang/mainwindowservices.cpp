/*
 * Keeps one process-wide pointer to the main-window services and supplies a windowless
 * implementation. MainWindowServices hands out the installed object, or a shared headless one
 * while the pointer is null. The headless object records loading state, call counts and status
 * texts, and its loading calls still pump the event loop.
 */
#include "core/lang/mainwindowservices.h"

#include "core/base/log.h"

#include <QCoreApplication>

#include <atomic>

namespace {

// Not owned. The release store paired with the acquire load lets a thread that sees the pointer
// also see the finished object behind it.
std::atomic<IMainWindowServices*> g_installed{nullptr};

IMainWindowServices* headlessDefault()
{
    static THeadlessMainWindowServices services;
    return &services;
}

} // namespace

IMainWindowServices* MainWindowServices()
{
    IMainWindowServices* s = g_installed.load(std::memory_order_acquire);
    return s ? s : headlessDefault();
}

void SetMainWindowServices(IMainWindowServices* services)
{
    g_installed.store(services, std::memory_order_release);
}

THeadlessMainWindowServices::THeadlessMainWindowServices()
    : m_configItem(std::make_unique<TConfigItem>()), m_globalFilter(std::make_unique<TGlobalFilter>())
{
}

THeadlessMainWindowServices::~THeadlessMainWindowServices()
{
    // An installed object uninstalls itself, so callers fall back to the default; if another
    // object is installed, it stays.
    if (g_installed.load() == this)
        SetMainWindowServices(nullptr);
}

void THeadlessMainWindowServices::ShowLoading(bool ShowProBar)
{
    ++ShowLoadingCount;
    LoadingExists = true;
    LoadingShowing = true;
    LoadingProBar = ShowProBar;
    if (ShowProBar)
        LoadingPosition = 0;
    QCoreApplication::processEvents();
}

void THeadlessMainWindowServices::SetLoadingProgressMax(int max)
{
    ++SetLoadingProgressMaxCount;
    LoadingMax = max;
    QCoreApplication::processEvents();
}

void THeadlessMainWindowServices::SetLoadingProgress(int position)
{
    ++SetLoadingProgressCount;
    if (LoadingExists)
        LoadingPosition = position;
    QCoreApplication::processEvents();
}

void THeadlessMainWindowServices::SetLoadingClose(QObject*)
{
    ++SetLoadingCloseCount;
    // While content is being exported the window stays open: the call is counted, but
    // LoadingClosedCount does not rise.
    if (!LoadingExists || !LoadingShowing || m_exportingContent)
        return;
    LogDebug(QStringLiteral("frmLoading Hide "));
    LoadingExists = false;
    LoadingShowing = false;
    ++LoadingClosedCount;
    QCoreApplication::processEvents();
}

void THeadlessMainWindowServices::SetStatusText(const QString& text)
{
    m_statusText = text;
    StatusTexts.append(text);
}
