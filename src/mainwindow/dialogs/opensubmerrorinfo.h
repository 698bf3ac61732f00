#pragma once

// The windows that report problems while an application is opened: the
// broken sequences and the study tagging files that could not be read.

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TConfigItem;

class TFrmOpenSubmErrorInfo : public QDialog
{
public:
    // config: the user configuration whose ShowWarningInfo the window shows
    // and sets; writeConfig writes it (both may be null).
    explicit TFrmOpenSubmErrorInfo(QWidget* parent = nullptr, TConfigItem* config = nullptr,
                                   std::function<void()> writeConfig = {});

    QLabel* lblTitle = nullptr;
    QPlainTextEdit* mmWarningInfo = nullptr;
    QCheckBox* chkShowWarnInfo = nullptr;
    QPushButton* btnSaveAs = nullptr;
    QPushButton* btnOK = nullptr;

    // Writes the memo's lines as UTF-16 text with a byte-order mark.
    bool SaveWarningsToFile(const QString& fileName) const;
    void btnSaveAsClick();
    // Stores the check box in ShowWarningInfo, writes the configuration, closes with OK.
    void btnOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TConfigItem* m_config;
    std::function<void()> m_writeConfig;
};

class TFrmSTFFileNameList : public QDialog
{
public:
    explicit TFrmSTFFileNameList(QWidget* parent = nullptr);

    QLabel* lblText = nullptr;
    QPlainTextEdit* mmSTFError = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
