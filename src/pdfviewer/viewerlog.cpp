/*
 * Adds a file appender to the log4cplus root logger for as long as a TViewerLog lives, so that
 * what the process logs through that logger also reaches the day's file. The constructor attaches
 * it and the destructor detaches and closes it; when the file cannot be set up, the viewer runs on
 * without it.
 */
#include "pdfviewer/viewerlog.h"

#include "core/folders/folders.h"
#include "core/lang/programlog.h"

#include <QDate>
#include <QDir>

#include <log4cplus/fileappender.h>
#include <log4cplus/logger.h>

TViewerLog::TViewerLog()
{
    const QString folder = GetDataFolder() + QStringLiteral("logs/");
    QDir().mkpath(folder);
    // The date is taken once: a viewer left open past midnight keeps writing to the file of the
    // day it started.
    const QString file = folder + QStringLiteral("CorvanePDFViewer_") +
                         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    try {
        m_appender = log4cplus::SharedAppenderPtr(
            new log4cplus::FileAppender(file.toStdString(), std::ios_base::app, true, true));
        m_appender->setName("CorvanePDFViewerLog");
        m_appender->setLayout(std::make_unique<TLogLayout>());
        root.addAppender(m_appender);
        m_fileName = file;
    } catch (const std::exception&) {
        m_appender = log4cplus::SharedAppenderPtr();
    }
    // Only ever lowers the threshold: a root level of ERROR becomes WARN, while DEBUG stays as it
    // is.
    if (root.getLogLevel() > log4cplus::WARN_LOG_LEVEL)
        root.setLogLevel(log4cplus::WARN_LOG_LEVEL);
}

TViewerLog::~TViewerLog()
{
    if (!m_appender)
        return;
    log4cplus::Logger::getRoot().removeAppender(m_appender);
    m_appender->close();
}
