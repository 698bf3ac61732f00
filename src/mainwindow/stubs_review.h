#pragma once

// The parts of the review client that the main window calls and that are
// not built yet.

#include "review/ovrixinterface.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <memory>

// The review session, until it is built: the show handler's servlet login
// reaches the service through the client facade, which owns the logged-in
// user and the service's user list.
class TOvrixGlobal
{
public:
    QString OvrixWebServiceURL;
    QString UserServiceServlet;
    std::unique_ptr<TOvrixInterface> OvrixInteface = std::make_unique<TOvrixInterface>();
    // The facade's logged-in user (owned there); null when nobody is logged in.
    TUser* GlobalUser = nullptr;

    // The servlet login; on success the facade keeps the user and the
    // servlet's list of all users. Throws EReviewServiceError when the service fails.
    TUser* LoginServiceServlet(const QString& servlet, const QString& userName)
    {
        std::unique_ptr<TUser> user = OvrixInteface->VerfiyLogin(servlet, userName);
        if (!user) {
            OvrixInteface->SetGlobalUser(nullptr);
            return nullptr;
        }
        TObjectList<TUserNameItem> users = OvrixInteface->GetAllUserNames(servlet);
        OvrixInteface->SetUserNameItems(std::move(users));
        OvrixInteface->SetGlobalUser(std::move(user));
        return OvrixInteface->GlobalUser();
    }
    // False when the user is missing or all three privileges are "0".
    bool GlobalCtrlWithUserPrivilege(const TUser* user) const
    {
        if (!user || !user->privilege)
            return false;
        const TUserPrivilege& p = *user->privilege;
        return !(p.reviewNote == QLatin1String("0") && p.createTask == QLatin1String("0") &&
                 p.reviewStatus == QLatin1String("0"));
    }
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
