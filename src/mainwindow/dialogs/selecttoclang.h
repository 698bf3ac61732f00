#pragma once

// The question for the title language of a region's table of contents.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TDmParseTexts;
class TNodeTitleLanguage;

class TfrmSelectTocLang : public QDialog
{
public:
    explicit TfrmSelectTocLang(QWidget* parent = nullptr);

    // The region's title languages on disk (not owned).
    const TNodeTitleLanguage* NodeTitleLang = nullptr;
    // The configuration's entry of the region, which OK fills (not owned).
    TNodeTitleLanguage* ConfigNodeTitleLang = nullptr;
    // Looks up the display names of the language codes (not owned).
    const TDmParseTexts* Parser = nullptr;
    int CurrSelectIndex = 0;

    QLabel* lblHint = nullptr;
    QGroupBox* rgTocLangList = nullptr;
    QCheckBox* cbReminder = nullptr;
    QPushButton* btnOK = nullptr;

    // Fills the radio group (FormShow).
    void FormShow();
    // Stores the choice in the configuration entry and closes with OK.
    void btnOKClick();
    // The index of the checked radio button, -1 when none.
    int SelectedIndex() const;
    QList<QRadioButton*> Items() const;

    // The parser's prompt: shows the dialog modally; true after OK.
    static bool Prompt(QWidget* parent, const TDmParseTexts* parser, TNodeTitleLanguage* saved,
                       const TNodeTitleLanguage* available);

protected:
    void showEvent(QShowEvent* event) override;
};
