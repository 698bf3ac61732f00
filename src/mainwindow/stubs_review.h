#pragma once

// The least of the review collaboration client that the main window calls,
// until the client itself is built: no service is ever reached, so the review
// menus stay hidden.

#include <QDialog>
#include <QString>
#include <QWidget>

#include <memory>
#include <stdexcept>

class TUser
{
public:
    QString userName;
    // "0" hides the feature, "1" makes it read-only, other values allow full use.
    QString reviewNote = QStringLiteral("0");
    QString createTask = QStringLiteral("0");
    QString reviewStatus = QStringLiteral("0");
};

class TOvrixInterface
{
public:
    // Raises: no review service can be reached in this build.
    void SetServiceURL(const QString& url)
    {
        ServiceURL = url;
        throw std::runtime_error("The review service is not available.");
    }
    QString ServiceURL;
};

class TOvrixGlobal
{
public:
    QString OvrixWebServiceURL;
    QString UserServiceServlet;
    std::unique_ptr<TOvrixInterface> OvrixInteface = std::make_unique<TOvrixInterface>();
    TUser* GlobalUser = nullptr;

    TUser* LoginServiceServlet(const QString& servlet, const QString& userName)
    {
        throw std::runtime_error("The review service is not available.");
    }
    // Whether the user has privileges; a missing user counts as all "0".
    bool GlobalCtrlWithUserPrivilege(const TUser* user) const { return user != nullptr; }
};

// The review status report window (created at start, shown by review commands).
class TFrmReviewStatusReport : public QDialog
{
public:
    explicit TFrmReviewStatusReport(QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("FrmReviewStatusReport"));
    }
};

enum TShowNoteOrTask { swNone, swNoteWithoutDoc, swTaskWithoutDoc };

// The notes-and-tasks window, placed inside the main window's dock.
class TFrmFlowNotesTasks : public QWidget
{
public:
    explicit TFrmFlowNotesTasks(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("FrmFlowNotesTasks"));
        setProperty("isFrame", true);
    }
    TShowNoteOrTask ShowNoteOrTask = swNone;
    void ClearAllElements() {}
};
