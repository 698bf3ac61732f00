/*
 * Finds the desktop applications registered for a file's type, lets the user pick one and turns
 * the pick into a command. ChooseOpenWithCommand drives the rest: it collects the choices, shows
 * the dialog and maps the chosen row back to a choice by index. That works because the dialog
 * lists the choices in the order given and never sorts them. The command is only returned here, so
 * starting it is left to the caller.
 */
#include "mainwindow/dialogs/openwith.h"

#include "core/lang/dmlang.h"
#include "mainwindow/mainmessages.h"
#include "platform/registry/registry.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

QList<TOpenWithChoice> OpenWithChoices(const QString& file)
{
    QList<TOpenWithChoice> out;
    // MatchExtension goes by the file name alone, so the content is not read. A name that matches
    // no known pattern yields Qt's default type application/octet-stream, which is valid, and the
    // lookup goes on with that.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    if (!type.isValid())
        return out;
    for (const QString& entry : DesktopEntriesForMimeType(type.name())) {
        const QString path = FindDesktopEntryFile(entry);
        TOpenWithChoice c;
        c.Entry = entry;
        c.Name = DesktopEntryName(path);
        c.Exec = ReadDesktopEntryExec(path);
        // An entry without a program is dropped here, so each choice offered has an Exec.first()
        // for OpenWithCommand.
        if (!c.Exec.isEmpty())
            out.append(c);
    }
    return out;
}

TShellCommand OpenWithCommand(const TOpenWithChoice& choice, const QString& file)
{
    if (choice.Exec.isEmpty() || file.isEmpty())
        return {};
    // Exec {"viewer", "--new"} with "/tmp/a b.pdf" gives the program "viewer" and the arguments
    // {"--new", "/tmp/a b.pdf"}; the space does not split the path. mid(1) returns a new list, so
    // the choice stays unchanged.
    return TShellCommand{choice.Exec.first(), choice.Exec.mid(1) << file};
}

TFrmOpenWith::TFrmOpenWith(const QString& file, const QList<TOpenWithChoice>& choices, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmOpenWith"));
    setWindowTitle(QStringLiteral("Open With"));
    auto* lay = new QVBoxLayout(this);
    lbFile = new QLabel(QFileInfo(file).fileName(), this);
    lbFile->setObjectName(QStringLiteral("lbFile"));
    lay->addWidget(lbFile);
    lvApplications = new QListWidget(this);
    lvApplications->setObjectName(QStringLiteral("lvApplications"));
    for (const TOpenWithChoice& c : choices) {
        auto* item = new QListWidgetItem(c.Name, lvApplications);
        item->setToolTip(c.Entry);
    }
    if (lvApplications->count() > 0)
        lvApplications->setCurrentRow(0);
    lay->addWidget(lvApplications);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lvApplications, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(360, 300);
    // Runs last, when all the widgets it may have to translate exist.
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
}

int TFrmOpenWith::ChosenIndex() const
{
    // The current row stays set after Cancel too, so the dialog result has to be tested first.
    return result() == QDialog::Accepted ? lvApplications->currentRow() : -1;
}

TShellCommand ChooseOpenWithCommand(QWidget* parent, const QString& file)
{
    const QList<TOpenWithChoice> choices = OpenWithChoices(file);
    if (choices.isEmpty()) {
        MainMessageDlg(LangTextOr(QStringLiteral("str.open.with.no.application"),
                                  QStringLiteral("No application of this desktop opens files of this kind.")),
                       mtInformation, TMsgDlgButtons{mbOK});
        return {};
    }
    TFrmOpenWith dlg(file, choices, parent);
    dlg.exec();
    const int i = dlg.ChosenIndex();
    return i >= 0 && i < choices.size() ? OpenWithCommand(choices[i], file) : TShellCommand{};
}
