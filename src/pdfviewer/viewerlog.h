#pragma once

// The PDF viewer's log: one file a day, "CorvanePDFViewer_" + yyyy-MM-dd +
// ".log" in the per-user data folder's "logs" folder, shared by the viewers of
// that day (each line is appended), with the program log's layout. Warnings
// and errors are always written.

#include <QString>

#include <log4cplus/appender.h>

class TViewerLog
{
public:
    TViewerLog();
    ~TViewerLog();
    TViewerLog(const TViewerLog&) = delete;
    TViewerLog& operator=(const TViewerLog&) = delete;

    // The file written; empty when it could not be opened.
    QString FileName() const { return m_fileName; }

private:
    QString m_fileName;
    log4cplus::SharedAppenderPtr m_appender;
};
