#pragma once

// TBrowserView: the browser of the document tabs over QTextBrowser. It shows
// local HTML, text and XML; an XML document that names an XSL stylesheet
// (an "xml-stylesheet" instruction with a local href) is shown transformed
// by libxslt, without network access and without loading external entities.
// Scripts never run. Web addresses go to the desktop browser.

#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <functional>

// The stylesheet an XML text names (the href of its first "xml-stylesheet"
// instruction whose type is XSL); empty when none.
QString XmlStylesheetHref(const QByteArray& xml);

// Transforms an XML file with the stylesheet file; empty (and error set) on
// failure. Neither file may reach the network or write files; external
// entities are not loaded.
QString TransformXmlFile(const QString& xmlFile, const QString& xslFile, QString* error = nullptr);

// The page the browser shows for an XML file that names a local style
// sheet: the transformed HTML; empty when it names none or the transform fails.
QString XmlPageHtml(const QString& xmlFile);

class TBrowserView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TBrowserView(QWidget* parent = nullptr);

    // Shows a local file ("about:blank" empties the view). False when the file cannot be read.
    bool Navigate(const QString& target);
    // The location shown (a file path); empty when none.
    QString LocationURL() const { return m_location; }
    void GoBack();
    void GoForward();
    bool CanGoBack() const { return m_back.size() > 0; }
    bool CanGoForward() const { return m_forward.size() > 0; }

    // Raised before the view follows a link; set *cancel to stop it.
    std::function<void(TBrowserView* sender, const QString& target, bool* cancel)> OnBeforeNavigate;
    // Raised after a page was shown (Navigate, back, forward).
    std::function<void(TBrowserView* sender)> OnNavigateComplete;
    // Raised after a page was shown: command 2 with whether back is possible, command 1 with forward.
    std::function<void(TBrowserView* sender, int command, bool enable)> OnCommandStateChange;
    // Web addresses the view hands to the desktop (default QDesktopServices); tests replace it.
    static std::function<bool(const QUrl& url)>& OpenUrlHook();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    bool Load(const QString& path);
    void OnAnchor(const QUrl& url);
    void Shown();
    QString m_location;
    QStringList m_back, m_forward;
};
