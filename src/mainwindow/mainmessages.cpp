/*
 * Sends messages either to an installed hook or to the message dialog, and looks up language texts
 * with a fallback. The short forms add the standard title and end in the full form, except when a
 * parent window is given and no hook is set.
 */
#include "mainwindow/mainmessages.h"

#include <QWidget>

#include <memory>

#include "core/lang/dmlang.h"

#include <QStringList>

namespace {

TMessageDlgHook& hook()
{
    // Created at first use, so it is ready whenever a caller installs or asks for a hook.
    static TMessageDlgHook h;
    return h;
}

} // namespace

void SetMainMessageDlgHook(TMessageDlgHook h)
{
    hook() = std::move(h);
}

int MainMessageDlg(const QString& msg, const QString& title, TMsgDlgType type, TMsgDlgButtons buttons, bool showClose)
{
    // Marks a question as open for the length of the call. The main window reads this mark when it
    // closes a loading window hidden behind a question.
    TQuestionScope asking;
    if (hook())
        return hook()(msg, title, type, buttons, showClose);
    return TESSARAMessageDlg(msg, title, type, buttons, showClose);
}

int MainMessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, bool showClose)
{
    return MainMessageDlg(msg, QString::fromLatin1(MainProgramMessageTitle), type, buttons, showClose);
}

int MainMessageDlg(QWidget* parent, const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons)
{
    const QString title = QString::fromLatin1(MainProgramMessageTitle);
    // With a hook or without a parent the full form does the work and opens its own question
    // scope.
    if (hook() || !parent)
        return MainMessageDlg(msg, title, type, buttons, true);
    TQuestionScope asking;
    // The pointer frees the form on return; deleting a child also takes it out of its parent's
    // list.
    std::unique_ptr<TMessageForm> form(CreateTESSARAMessageDialog(msg, title, type, buttons));
    // A window of its own over the parent, also over a window that stays on top.
    form->setParent(parent, form->windowFlags() | Qt::Dialog);
    form->SetShowClose(true);
    form->setModal(true);
    return form->exec();
}

QString LangTextOr(const QString& key, const QString& fallback)
{
    const QString text = DmLang ? DmLang->GetCommonStr(key) : QString();
    return text.isEmpty() ? fallback : text;
}

