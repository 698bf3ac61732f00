#pragma once

// Open With: the desktop's applications for a file's type, one chosen to
// open the file. The file goes to the program as one argument; nothing runs
// through a command interpreter.

#include "platform/shell/shell.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

// One application that opens files of a type.
struct TOpenWithChoice
{
    QString Entry;    // desktop entry name ("org.gnome.Evince.desktop")
    QString Name;     // as the desktop names it
    QStringList Exec; // program and its own arguments, field codes removed
};

// The applications for the file's MIME type, the default first.
QList<TOpenWithChoice> OpenWithChoices(const QString& file);
// The program and arguments that open the file with the choice: the
// choice's Exec line and the path as its last, single argument.
TShellCommand OpenWithCommand(const TOpenWithChoice& choice, const QString& file);

class TFrmOpenWith : public QDialog
{
public:
    TFrmOpenWith(const QString& file, const QList<TOpenWithChoice>& choices, QWidget* parent = nullptr);
    // The chosen application; -1 none.
    int ChosenIndex() const;

    QLabel* lbFile = nullptr;
    QListWidget* lvApplications = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

// Shows the chooser for the file and returns the command of the chosen
// application; empty when cancelled. Without applications for the type it
// says so and returns empty.
TShellCommand ChooseOpenWithCommand(QWidget* parent, const QString& file);
