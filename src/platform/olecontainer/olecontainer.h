#pragma once

// The container of Office and SAS transport documents. Another program's
// window cannot be embedded here: the container names the file and hands it
// to the desktop's default program ("show" verb). Only documents are ever
// handed over: programs, scripts, libraries and desktop entries are refused.

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

// True when the file is a document the desktop may open: it exists, is a
// regular file, and neither its content type nor its extension makes it a
// program, script, library, installer or desktop entry.
bool IsDocumentForDesktop(const QString& path);

// True when the desktop has a default program for files with the extension
// (with or without its point).
bool HasDefaultProgramFor(const QString& extension);

class TOleContainer : public QFrame
{
    Q_OBJECT
public:
    explicit TOleContainer(QWidget* parent = nullptr);

    // Takes the file as the container's object. Throws std::runtime_error when
    // the file is missing or is not a document (nothing is taken then).
    void CreateObjectFromFile(const QString& fileName, bool iconic);
    // Drops the object.
    void DestroyObject();
    bool HasObject() const { return !m_fileName.isEmpty(); }
    QString FileName() const { return m_fileName; }
    // Shown as an icon (the document is open in its own program).
    bool Iconic() const { return m_iconic; }
    void SetIconic(bool value);
    // -1 "show": opens the object in its program. Throws std::runtime_error
    // when there is no object or the desktop cannot open it.
    void DoVerb(int verb);

    // How files reach the desktop (default ShellOpen); tests replace it.
    static std::function<bool(const QString& file)>& ShellOpenHook();

private:
    void UpdateView();
    QString m_fileName;
    bool m_iconic = false;
    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_openAgain;
};
