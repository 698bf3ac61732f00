/*
 * A panel that stands for one document and has the desktop open it in its own program.
 * CreateObjectFromFile checks and stores the path, and DoVerb, also reached through the button,
 * checks again and opens it. IsDocumentForDesktop is the gate for both. An empty m_fileName means
 * that no document is held, and each change of the fields is followed by UpdateView, which brings
 * the widgets in line.
 */
#include "platform/olecontainer/olecontainer.h"

#include "platform/registry/registry.h"
#include "platform/shell/shell.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Content types that run code when the desktop "opens" them.
const char* const kProgramTypes[] = {
    "application/x-executable",   "application/x-sharedlib",     "application/x-pie-executable",
    "application/x-shellscript",  "application/x-desktop",       "application/x-msdownload",
    "application/x-ms-dos-executable", "application/x-msi",      "application/vnd.microsoft.portable-executable",
    "application/x-java-archive", "application/java-archive",    "application/x-perl",
    "application/x-ruby",         "text/x-python",               "text/x-python3",
    "application/x-python-code",  "application/javascript",      "text/javascript",
    "application/x-csh",          "application/x-powershell",    "application/x-bat",
    "application/x-appimage",     "application/vnd.appimage",    "application/x-deb",
    "application/vnd.debian.binary-package", "application/x-rpm", "application/x-executable-script",
    "text/x-script",              "application/x-mswinurl",      "application/x-ms-shortcut",
};

// Lower case and without the dot, because they are compared with the lower-cased suffix of the
// file name.
const char* const kProgramExtensions[] = {
    "exe", "com", "bat", "cmd", "msi", "msp", "scr", "pif", "cpl", "vbs", "vbe", "js", "jse", "wsf", "wsh",
    "ps1", "psm1", "hta", "lnk", "url", "reg", "jar", "sh", "bash", "csh", "ksh", "zsh", "fish", "py", "pyc",
    "pl", "rb", "php", "desktop", "appimage", "run", "bin", "so", "dll", "deb", "rpm", "apk", "command", "app",
};

} // namespace

bool IsDocumentForDesktop(const QString& path)
{
    const QFileInfo fi(path);
    // A symbolic link is refused even when it leads to a document.
    if (!fi.exists() || !fi.isFile() || fi.isSymLink())
        return false;
    // Only the part after the last dot counts: "report.pdf.EXE" gives "exe" and is refused.
    const QString ext = fi.suffix().toLower();
    for (const char* e : kProgramExtensions)
        if (ext == QLatin1String(e))
            return false;
    QMimeDatabase db;
    // Both the name and the content must agree that this is no program.
    for (const QMimeType& t : {db.mimeTypeForFile(fi, QMimeDatabase::MatchContent),
                               db.mimeTypeForFile(fi, QMimeDatabase::MatchExtension)}) {
        // inherits also matches types derived from a listed one. A shell script named "notes.txt"
        // passes the extension list but is refused here by its content.
        for (const char* p : kProgramTypes)
            if (t.inherits(QString::fromLatin1(p)))
                return false;
    }
    return true;
}

// "pdf", ".pdf" and ".PDF" all look up ".pdf".
bool HasDefaultProgramFor(const QString& extension)
{
    const QString ext = extension.startsWith(u'.') ? extension : QStringLiteral(".") + extension;
    return FileTypeKeyExists(ext.toLower());
}

// Shared by all containers; while it is empty, DoVerb calls ShellOpen.
std::function<bool(const QString&)>& TOleContainer::ShellOpenHook()
{
    static std::function<bool(const QString&)> hook;
    return hook;
}

TOleContainer::TOleContainer(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("OleContainer"));
    // Without this the frame would not paint the white window colour set below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* lay = new QVBoxLayout(this);
    // With the stretch of 2 at the end, a third of the free height lies above the icon and two
    // thirds below the button.
    lay->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("lblIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    lay->addWidget(m_icon);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("lblFile"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(m_text);
    m_openAgain = new QPushButton(QStringLiteral("Open"), this);
    m_openAgain->setObjectName(QStringLiteral("btnOpen"));
    m_openAgain->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lay->addWidget(m_openAgain, 0, Qt::AlignHCenter);
    lay->addStretch(2);
    connect(m_openAgain, &QPushButton::clicked, this, [this] {
        // An exception must not leave a slot and pass through Qt's event loop, so a failed open
        // ends here. Code that calls DoVerb directly does get the exception.
        try {
            DoVerb(-1);
        } catch (const std::exception&) {
        }
    });
    UpdateView();
}

// Only takes the document; opening it is left to DoVerb. Both checks come before the fields are
// set, so when it throws, the document held before stays.
void TOleContainer::CreateObjectFromFile(const QString& fileName, bool iconic)
{
    if (!QFileInfo(fileName).isFile())
        throw std::runtime_error("The file does not exist: " + fileName.toStdString());
    if (!IsDocumentForDesktop(fileName))
        throw std::runtime_error("The file is not a document: " + fileName.toStdString());
    // Stored as an absolute path, so a later change of the working directory does not matter.
    m_fileName = QFileInfo(fileName).absoluteFilePath();
    m_iconic = iconic;
    UpdateView();
}

void TOleContainer::DestroyObject()
{
    m_fileName.clear();
    m_iconic = false;
    UpdateView();
}

// Only selects the sentence under the file name; without a document the flag is kept but nothing
// is shown.
void TOleContainer::SetIconic(bool value)
{
    m_iconic = value;
    UpdateView();
}

// The verb number is ignored: each verb opens the document. Throws when the container is empty,
// when the file no longer passes the check and when opening reports failure.
void TOleContainer::DoVerb(int)
{
    if (m_fileName.isEmpty())
        throw std::runtime_error("The container holds no document.");
    // Checked again: the file may have changed since it was taken.
    if (!IsDocumentForDesktop(m_fileName))
        throw std::runtime_error("The file is not a document: " + m_fileName.toStdString());
    const bool ok = ShellOpenHook() ? ShellOpenHook()(m_fileName) : ShellOpen(m_fileName);
    if (!ok)
        throw std::runtime_error("No program could open " + m_fileName.toStdString());
}

// The button is hidden without a document, so a click cannot reach DoVerb with an empty name.
void TOleContainer::UpdateView()
{
    if (m_fileName.isEmpty()) {
        m_icon->clear();
        m_text->clear();
        m_openAgain->hide();
        return;
    }
    m_icon->setPixmap(QFileIconProvider().icon(QFileInfo(m_fileName)).pixmap(48, 48));
    m_text->setText(QFileInfo(m_fileName).fileName() + QStringLiteral("\n") +
                    (m_iconic ? QStringLiteral("The document is open in its own program.")
                              : QStringLiteral("The document is shown by its own program.")));
    m_openAgain->setVisible(true);
}
