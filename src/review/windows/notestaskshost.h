#pragma once

// What the review windows need of the main window. The main window derives
// from INotesTasksHost and hands itself to the windows; tests give their own.

#include "core/lang/messagedlg.h"
#include "review/servicexml.h"

#include "review/reviewerror.h"

#include <QString>

#include <memory>

class QComboBox;
class QDialog;
class QWidget;
class TOvrixInterface;
class TUserNameItem;
struct TItemNodeInfo;

class INotesTasksHost
{
public:
    virtual ~INotesTasksHost() = default;

    // The review client; null when there is none.
    virtual TOvrixInterface* Facade() = 0;
    // The logged-in user; null when nobody is logged in.
    virtual TUser* User() = 0;

    // The main window's one-shot refresh timer of the notes-and-tasks window.
    virtual void SetRefreshTimer(bool on) = 0;
    // The active content tab as an id (0 without a tab; ids start at 2).
    virtual quintptr ActiveTabId() = 0;
    // The current page, from 1, of the PDF in the active tab; 0 without one.
    virtual int CurrentPageNum() = 0;
    // Turns the PDF of the active tab to the page (from 1).
    virtual void GoToPage(int page) = 0;

    // The node's name for the service (purpose: review notes and tasks); null when it has none.
    virtual std::unique_ptr<TAnnotatedObject> GetAnnotatedObject(TItemNodeInfo* rec) = 0;
    // The review marks of the main window's trees after a change (with time stamps).
    virtual void RefreshIndications() = 0;

    // The caption of a node record (the first text of the display text).
    virtual QString DisplayText(const TItemNodeInfo* rec) = 0;
    // True when the table of contents shows the current view.
    virtual bool CurrentViewShown() = 0;
    // The first three characters of the nearest section above a study composite ("m4-").
    virtual QString ParentModuleName(const TItemNodeInfo* rec) = 0;

    // The configuration's "show closed indication" ("1": closed ones shown at first).
    virtual QString ShowClosedIndication() = 0;
    // The code page the 2000-byte limit of notes and tasks counts in.
    virtual QString TextCodePage() = 0;

    // A message box with the main program's caption; its modal result.
    virtual int Message(QWidget* parent, const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    // Shows a dialog modally; its result (tests answer in place of the user).
    virtual int RunDialog(QDialog* dialog) = 0;
    // The save dialog of the exports; empty when cancelled.
    virtual QString SaveFileName(QWidget* parent, const QString& proposed) = 0;
    // The drop-down list width of a combo box.
    virtual void SetComboDropDownWidth(QComboBox* combo, int width) = 0;
    // The open application's caption (heading of the exports).
    virtual QString ApplicationCaption() = 0;
};

// The service's words and the open application's review address, from the parser.
QString NoteClosedWord();
QString NoteOpenWord();
QString TaskClosedWord();
QString OvrixECTDPathOfParser();
QString OvrixECTDNumOfParser();
QString OvrixEctdSeqNumOfParser();
// The backbone type of the open application (btNone without one).
int BackboneTypeOfParser();
// The display name of a user name among the service's users, else the name.
QString UserDisplayName(TOvrixInterface* facade, const QString& userName);
// The language text of key, or fallback when it is missing.
QString ReviewText(const char* key, const char* fallback);
// Why a change was not taken, in the user's words: not reachable, refused with the
// service's reason, timed out, or not taken.
QString ReviewFailureText(const EReviewServiceError& e);
