/*
 * Shows two message dialogs: warnings met while opening submissions, and files whose absence
 * prevents the study view. The constructors leave both text boxes empty, so the text has to be put
 * in from outside. The warning dialog can save its text to a file and carries a check box tied to
 * the configuration: the box is loaded at every show and stored only by the OK button. The file
 * list has no settings and simply closes.
 */
#include "mainwindow/dialogs/opensubmerrorinfo.h"

#include "core/base/log.h"
#include "core/lang/dmlang.h"
#include "core/lang/savefiledialog.h"
#include "core/model/configitem.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// config is kept as a plain pointer, read at each show and written on OK, so it must outlive the
// dialog. It may be null: the box then appears unchecked and OK stores nothing. writeConfig may be
// empty; the setting then changes in memory only.
TFrmOpenSubmErrorInfo::TFrmOpenSubmErrorInfo(QWidget* parent, TConfigItem* config, std::function<void()> writeConfig)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_config(config),
      m_writeConfig(std::move(writeConfig))
{
    setObjectName(QStringLiteral("FrmOpenSubmErrorInfo"));
    setWindowTitle(QStringLiteral("Warning Information"));
    setFixedSize(752, 352);

    lblTitle = new QLabel(QStringLiteral("Problems were found when opening submissions. A sequence that could not "
                                         "be read is left out; of a sequence read in part, the part read is shown."
                                         "\nFollowing are the detailed messages:"),
                          this);
    lblTitle->setWordWrap(true);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    mmWarningInfo = new QPlainTextEdit(this);
    mmWarningInfo->setObjectName(QStringLiteral("mmWarningInfo"));
    mmWarningInfo->setReadOnly(true);
    mmWarningInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    chkShowWarnInfo = new QCheckBox(QStringLiteral("Show warning information when opening Application or Submission"), this);
    chkShowWarnInfo->setObjectName(QStringLiteral("chkShowWarnInfo"));
    btnSaveAs = new QPushButton(QStringLiteral("Save &As..."), this);
    btnSaveAs->setObjectName(QStringLiteral("btnSaveAs"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnSaveAs, &QPushButton::clicked, this, [this] { btnSaveAsClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkShowWarnInfo);
    bottom->addStretch();
    bottom->addWidget(btnSaveAs);
    bottom->addWidget(btnOK);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lblTitle);
    main->addWidget(mmWarningInfo, 1);
    main->addLayout(bottom);
    if (parent)
        move(parent->window()->geometry().center() - rect().center());
}

void TFrmOpenSubmErrorInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    // Set again at each show, so a tick changed earlier but not confirmed with OK does not linger.
    chkShowWarnInfo->setChecked(m_config && m_config->ShowWarningInfo);
}

// Writes the text as UTF-16, low byte first, with a byte order mark and Windows line ends,
// replacing an existing file. The text "a", line break, "b" becomes 14 bytes: 2 for the mark and
// 12 for a, CR, LF, b, CR, LF. An empty text gives a file holding the mark alone. Returns false if
// the file cannot be opened.
bool TFrmOpenSubmErrorInfo::SaveWarningsToFile(const QString& fileName) const
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QString text = mmWarningInfo->toPlainText();
    // toPlainText() separates lines with a bare line feed, so no carriage return gets doubled
    // here.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    // Goes by UTF-16 units, not whole characters: a character outside the basic plane passes as
    // its two surrogates in order, which is already its UTF-16 form. U+03A9 is written as A9 03.
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    return f.write(bytes) == bytes.size();
}

void TFrmOpenSubmErrorInfo::btnSaveAsClick()
{
    const QString fileName =
        GetSaveFileNameOfKind(this, QStringLiteral("warnings"), QString(), QString(),
                              QStringLiteral("All (*);;TXT File (*.txt)"), QStringLiteral("TXT File (*.txt)"));
    // An empty name ends the handler with nothing written and the dialog still open.
    if (fileName.isEmpty())
        return;
    if (!SaveWarningsToFile(fileName))
        LogError(QStringLiteral("TFrmOpenSubmErrorInfo.btnSaveAsClick() error message: cannot write ") + fileName);
}

// The new value goes into the configuration before the callback runs, so the callback can already
// see it. Closing the dialog by Escape or the title bar bypasses this handler and leaves the
// setting as it was.
void TFrmOpenSubmErrorInfo::btnOKClick()
{
    if (m_config) {
        m_config->ShowWarningInfo = chkShowWarnInfo->isChecked();
        if (m_writeConfig) {
            try {
                m_writeConfig();
            } catch (const std::exception& e) {
                // A failed write is logged and does not keep the dialog open; the changed value
                // stays in memory.
                LogRoutineError("TFrmOpenSubmErrorInfo", "btnOKClick", e);
            }
        }
    }
    accept();
}

TFrmSTFFileNameList::TFrmSTFFileNameList(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FrmSTFFileNameList"));
    setWindowTitle(QStringLiteral("Parsing STF Error"));
    setFixedSize(546, 292);
    lblText = new QLabel(QStringLiteral("The following files do not exist. The Study View can not be constructed."), this);
    lblText->setObjectName(QStringLiteral("lblText"));
    mmSTFError = new QPlainTextEdit(this);
    mmSTFError->setObjectName(QStringLiteral("mmSTFError"));
    mmSTFError->setReadOnly(true);
    // Without wrapping, each line of the text stays one line on screen, and long paths are reached
    // with the horizontal scroll bar.
    mmSTFError->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmSTFError->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmSTFError->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // Nothing has to be stored here, so the button goes straight to accept().
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOK);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lblText);
    main->addWidget(mmSTFError, 1);
    main->addLayout(bottom);
}

void TFrmSTFFileNameList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
}
