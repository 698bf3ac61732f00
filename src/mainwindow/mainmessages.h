#pragma once

// The main program's message boxes. Every dialog of the main window goes
// through MainMessageDlg so that a hook can answer in place of the user.

#include "core/common/commontext.h"
#include "core/lang/messagedlg.h"

#include <QString>

#include <functional>

class QWidget;

using TMessageDlgHook =
    std::function<int(const QString& msg, const QString& title, TMsgDlgType type, TMsgDlgButtons buttons, bool showClose)>;

// Installs a hook that answers every message instead of the dialog; an empty
// hook goes back to the dialog.
void SetMainMessageDlgHook(TMessageDlgHook hook);

// TESSARAMessageDlg, or the hook's answer when one is installed.
int MainMessageDlg(const QString& msg, const QString& title, TMsgDlgType type, TMsgDlgButtons buttons,
                   bool showClose = true);
// The same with the main program's caption "TESSARA Fyldo Viewer".
int MainMessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, bool showClose = true);
// The same, over the given window (null: none).
int MainMessageDlg(QWidget* parent, const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons);

// The language text of key, or fallback when the key is missing.
QString LangTextOr(const QString& key, const QString& fallback);
