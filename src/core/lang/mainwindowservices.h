#pragma once

// The main-window services that the core and the parser call. The main
// window implements IMainWindowServices and installs itself; tests and
// benchmarks use THeadlessMainWindowServices.

#include "core/model/configitem.h"
#include "core/model/defineunit.h"

#include <QString>
#include <QStringList>

#include <memory>

class QObject;

class IMainWindowServices
{
public:
    virtual ~IMainWindowServices() = default;

    // True while the program runs in the online (handshake) mode.
    virtual bool IsHandShakeProtocol() const = 0;
    // Shows the loading window (created when missing); with ShowProBar its
    // status text and progress bar are shown and reset to 0, else hidden.
    virtual void ShowLoading(bool ShowProBar) = 0;
    virtual void SetLoadingProgressMax(int max) = 0;
    // Sets the progress (when the loading window exists) and always processes
    // pending events of the UI thread. Never fails.
    virtual void SetLoadingProgress(int position) = 0;
    // Hides and frees the loading window unless it is not showing or
    // ExportingContent is set.
    virtual void SetLoadingClose(QObject* sender = nullptr) = 0;
    // Writes the whole user configuration to "config.xml"; a refused write is
    // told to the user once for the running command, never thrown.
    virtual void WriteConfigItemToXml() = 0;
    // The main window's status text; empty clears it.
    virtual void SetStatusText(const QString& text) = 0;
    virtual QString StatusText() const = 0;

    // The user configuration and the tree filter state.
    virtual TConfigItem* ConfigItem() = 0;
    virtual TGlobalFilter* GlobalFilter() = 0;

    // Per broken sequence: a language text, a carriage return and a path,
    // then an empty line.
    virtual QStringList& BrokenSubmissionsInfoList() = 0;
    // Study tagging files that failed to read, in the order found.
    virtual QStringList& STFFileNameList() = 0;

    // Set by the tree exports for their whole run.
    virtual bool ExportingContent() const = 0;
    virtual void SetExportingContent(bool value) = 0;
    // Display text of the open application.
    virtual QString AppDisplayInfo() const = 0;
    virtual void SetAppDisplayInfo(const QString& value) = 0;
    // True when the sequence view holds a sequence of module-1 version "3.3".
    virtual bool Is33() const = 0;
    virtual void SetIs33(bool value) = 0;
    virtual TTOCViewType TOCViewType() const = 0;
    virtual void SetTOCViewType(TTOCViewType value) = 0;
};

// The installed implementation; until one is installed (and after it was
// removed) a process-wide headless one.
IMainWindowServices* MainWindowServices();
// Installs services (not owned); nullptr goes back to the headless default.
void SetMainWindowServices(IMainWindowServices* services);

// Without windows: keeps the values and counts the calls.
class THeadlessMainWindowServices : public IMainWindowServices
{
public:
    THeadlessMainWindowServices();
    ~THeadlessMainWindowServices() override;

    bool IsHandShakeProtocol() const override { return HandShakeProtocol; }
    void ShowLoading(bool ShowProBar) override;
    void SetLoadingProgressMax(int max) override;
    void SetLoadingProgress(int position) override;
    void SetLoadingClose(QObject* sender = nullptr) override;
    void WriteConfigItemToXml() override { ++WriteConfigCount; }
    void SetStatusText(const QString& text) override;
    QString StatusText() const override { return m_statusText; }

    TConfigItem* ConfigItem() override { return m_configItem.get(); }
    TGlobalFilter* GlobalFilter() override { return m_globalFilter.get(); }
    QStringList& BrokenSubmissionsInfoList() override { return m_brokenSubmissions; }
    QStringList& STFFileNameList() override { return m_stfFileNames; }

    bool ExportingContent() const override { return m_exportingContent; }
    void SetExportingContent(bool value) override { m_exportingContent = value; }
    QString AppDisplayInfo() const override { return m_appDisplayInfo; }
    void SetAppDisplayInfo(const QString& value) override { m_appDisplayInfo = value; }
    bool Is33() const override { return m_is33; }
    void SetIs33(bool value) override { m_is33 = value; }
    TTOCViewType TOCViewType() const override { return m_tocViewType; }
    void SetTOCViewType(TTOCViewType value) override { m_tocViewType = value; }

    // What IsHandShakeProtocol answers.
    bool HandShakeProtocol = false;

    // The loading window as the calls left it.
    bool LoadingExists = false;
    bool LoadingShowing = false;
    bool LoadingProBar = false;
    int LoadingMax = 0;
    int LoadingPosition = 0;

    // Call counts.
    int ShowLoadingCount = 0;
    int SetLoadingProgressMaxCount = 0;
    int SetLoadingProgressCount = 0;
    int SetLoadingCloseCount = 0;
    int LoadingClosedCount = 0; // calls that really closed the window
    int WriteConfigCount = 0;
    // Every status text set, in order.
    QStringList StatusTexts;

private:
    std::unique_ptr<TConfigItem> m_configItem;
    std::unique_ptr<TGlobalFilter> m_globalFilter;
    QStringList m_brokenSubmissions;
    QStringList m_stfFileNames;
    QString m_statusText;
    QString m_appDisplayInfo;
    bool m_exportingContent = false;
    bool m_is33 = false;
    TTOCViewType m_tocViewType = vtCurrentView;
};
