#pragma once

// The About box and the splash window, with the pictures the program draws
// for them.

#include <QDialog>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QPushButton;

// The built-in pictures: the About box's top picture and the splash picture.
QPixmap DrawAboutPicture(const QSize& size);
QPixmap DrawSplashPicture(const QSize& size);

// The edition texts: caption and edition label (with the version), by mode.
QString EditionTitle(bool onlineMode);
QString EditionCaption(bool onlineMode);

class TAboutBox : public QDialog
{
public:
    explicit TAboutBox(QWidget* parent = nullptr, bool onlineMode = false);

    QLabel* imgProduct = nullptr;
    QLabel* lbEdition = nullptr;
    QLabel* lblSupport = nullptr;
    QLabel* lblSupportLink = nullptr;
    QLabel* lblOrder = nullptr;
    QLabel* lblWebLink = nullptr;
    QPushButton* btnOK = nullptr;

    // The product's web address (the settings' CompanyWebsite when known).
    QString WebAddress;
    QString SupportAddress = QStringLiteral("support@example.org");

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_online;
};

class TFrmSplash : public QWidget
{
public:
    explicit TFrmSplash(QWidget* parent = nullptr);

    QLabel* imgSplash = nullptr;
    QLabel* lblAttribution = nullptr;

    // Replaces the built-in picture; false when the file cannot be read.
    bool LoadPicture(const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;
};
