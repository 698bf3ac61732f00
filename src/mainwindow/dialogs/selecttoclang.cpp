/*
 * Asks which language the section titles of a table of contents should use and writes the answer
 * into the configuration entry it was given. Prompt sets the unowned pointers before exec(),
 * because showing the dialog runs FormShow, which builds one radio button for each available
 * language. The position of a button equals the index in LangList, and that index links the
 * preselection, SelectedIndex and the stored values.
 */
#include "mainwindow/dialogs/selecttoclang.h"

#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/model/applicationinfo.h"
#include "parsing/dmparsetexts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmSelectTocLang::TfrmSelectTocLang(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmSelectTocLang"));
    setWindowTitle(QStringLiteral("frmSelectTocLang"));
    setFixedSize(610, 208);

    lblHint = new QLabel(QStringLiteral("Please select the language of the section titles of the table of contents:"), this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    rgTocLangList = new QGroupBox(this);
    rgTocLangList->setObjectName(QStringLiteral("rgTocLangList"));
    // The layout installs itself on the group box; FormShow gets it back through layout() and
    // relies on it being a grid.
    new QGridLayout(rgTocLangList);
    cbReminder = new QCheckBox(QStringLiteral("Do not ask me again"), this);
    cbReminder->setObjectName(QStringLiteral("cbReminder"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbReminder);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lblHint);
    main->addWidget(rgTocLangList, 1);
    main->addLayout(bottom);
}

QList<QRadioButton*> TfrmSelectTocLang::Items() const
{
    // Children come back in the order they were created, which is the order of LangList.
    return rgTocLangList->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
}

int TfrmSelectTocLang::SelectedIndex() const
{
    const QList<QRadioButton*> items = Items();
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isChecked())
            return i;
    return -1;
}

void TfrmSelectTocLang::FormShow()
{
    ApplyPositionItems(this);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    // Removes the buttons of an earlier show; otherwise the old ones would shift the indexes
    // SelectedIndex returns.
    qDeleteAll(Items());
    if (!NodeTitleLang)
        return;
    auto* grid = static_cast<QGridLayout*>(rgTocLangList->layout());
    const int count = NodeTitleLang->LangList.Count();
    // Two columns filled from top to bottom, with the odd button in the first. Five languages give
    // 3 rows: 0 to 2 go in the left column, and index 4 lands in row 1, column 1. With no
    // languages rows is 0, but the loop that divides by it does not run.
    const int rows = (count + 1) / 2;
    for (int i = 0; i < count; ++i) {
        const QString code = NodeTitleLang->LangList[i]->LangCode;
        QString text = Parser ? Parser->GetTocLangDisplay(code) : QString();
        if (text.isEmpty())
            text = code;
        auto* rb = new QRadioButton(text, rgTocLangList);
        rb->setObjectName(QStringLiteral("rgTocLangList_%1").arg(i));
        grid->addWidget(rb, i % rows, i / rows);
        rb->setChecked(i == CurrSelectIndex);
    }
}

void TfrmSelectTocLang::btnOKClick()
{
    const int index = SelectedIndex();
    // Without a checked button, or without either language object, the entry stays as it was; the
    // dialog still closes with OK.
    if (ConfigNodeTitleLang && NodeTitleLang && index >= 0 && index < NodeTitleLang->LangList.Count()) {
        const TNodeTitleLangPath* chosen = NodeTitleLang->LangList[index];
        ConfigNodeTitleLang->SelectLangIndex = index;
        ConfigNodeTitleLang->LanguageCode = chosen->LangCode;
        ConfigNodeTitleLang->SelectLangFile = chosen->LangFilePath;
        ConfigNodeTitleLang->LangListCount = NodeTitleLang->LangList.Count();
        // The value is the inverse of the check box: "0" when the user does not want to be asked
        // again, "1" otherwise.
        ConfigNodeTitleLang->Reminder = cbReminder->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
    }
    accept();
}

void TfrmSelectTocLang::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

bool TfrmSelectTocLang::Prompt(QWidget* parent, const TDmParseTexts* parser, TNodeTitleLanguage* saved,
                               const TNodeTitleLanguage* available)
{
    TfrmSelectTocLang dlg(parent);
    dlg.NodeTitleLang = available;
    dlg.ConfigNodeTitleLang = saved;
    dlg.Parser = parser;
    dlg.CurrSelectIndex = saved ? saved->SelectLangIndex : 0;
    // Centres the dialog on the parent's top-level window. For a window at x 100 and 1000 wide the
    // centre is 599, the centre of the 610 wide dialog is 304, so it moves to x 295.
    if (parent)
        dlg.move(parent->window()->geometry().center() - dlg.rect().center());
    return dlg.exec() == QDialog::Accepted;
}
