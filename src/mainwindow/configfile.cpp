/*
 * Moves the user configuration between a TConfigItem and an XML file, and reads, writes and
 * compares the install language kept in INI files. Loading walks the children of the "general"
 * element and hands each to readElement, which picks the field by element name and converts the
 * text with a small reader function. Saving rebuilds "general" from scratch, using the writer
 * functions that mirror those readers. A setting therefore lives in two places, readElement and
 * WriteConfigItemToXml, and its name and text form must agree in both. The module switches are
 * also shared with an optional filter, which receives them on load and supplies them on save.
 */
#include "mainwindow/configfile.h"

#include "core/base/inifile.h"
#include "core/lang/programlog.h"
#include "core/model/configitem.h"
#include "core/xml/xmldom.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

// Shared by the functions for the install language, so that what one writes the others find.
const QString kSection = QStringLiteral("InstallSettings");
const QString kKey = QStringLiteral("InstallLanguage");

// B: true exactly for "1".
bool readB(const QString& t) { return t == QLatin1String("1"); }

// L: "0" cascades, anything else does not.
TLifecycleModel readL(const QString& t) { return t == QLatin1String("0") ? lmCascade : lmDoNotCascade; }

// I: a decimal integer, else the default.
int readI(const QString& t, int def)
{
    // Blanks around the number are accepted: " 12 " gives 12. Empty text, "1x" or a value beyond
    // the range of int gives the default.
    bool ok = false;
    const int v = t.trimmed().toInt(&ok, 10);
    return ok ? v : def;
}

// T: a number (zero false) or true/false in any case, else the default.
bool readT(const QString& t, bool def)
{
    // The number is tried first, so "2" and "-1" are true and "0" is false. "TRUE" is true by the
    // word test, while "yes" or empty text falls to the default.
    const QString s = t.trimmed();
    bool ok = false;
    const qlonglong v = s.toLongLong(&ok, 10);
    if (ok)
        return v != 0;
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return def;
}

// The "1" and "0" written here suit both readB and readT, so a flag can be read by either.
QString b(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
// Counterpart of readL: every model except lmCascade goes out as "1" and comes back as
// lmDoNotCascade.
QString l(TLifecycleModel m) { return m == lmCascade ? QStringLiteral("0") : QStringLiteral("1"); }
QString n(int v) { return QString::number(v); }

// The digits must match those tested for "order-of-leaf-type" in readElement, where they are
// turned back by hand.
QString leafOrderText(TOrderOfLeafType t)
{
    switch (t) {
    case oltDefault: return QStringLiteral("0");
    case oltFileName: return QStringLiteral("1");
    case oltLeafTitle: return QStringLiteral("2");
    }
    // Reached only for a value outside the enum. The element is then written empty, and on load it
    // leaves the setting as it was.
    return QString();
}

// Pairs with the "order-of-stf-file" branch of readElement in the same way, with an empty text for
// an unlisted value.
QString stfOrderText(TOrderOfSTFFileTag t)
{
    switch (t) {
    case olsDefault: return QStringLiteral("0");
    case olsTagName: return QStringLiteral("1");
    }
    return QString();
}

void applyModule(TGlobalFilter* filter, int module, bool value)
{
    // Callers may have no filter; the configuration's own switch is set by the caller, before this
    // test.
    if (!filter)
        return;
    // The table turns the module number into a member: module 3 picks index 2, Module3Filter. The
    // number isn't checked, so it must lie between 1 and 5.
    bool* sw[] = {&filter->Module1Filter, &filter->Module2Filter, &filter->Module3Filter, &filter->Module4Filter,
                  &filter->Module5Filter};
    *sw[module - 1] = value;
}

// Sets the one field that belongs to the element's name and does nothing for an unknown name.
// Conversion never fails: a bad value ends as a default, as false for a readB flag, or leaves the
// field alone, depending on the branch.
void readElement(TConfigItem& c, TGlobalFilter* f, const TXmlNode& e)
{
    const QString name = e.NodeName();
    // This is the text of the whole element, descendants included, so the branches for lists go
    // through the child elements instead.
    const QString t = e.Text();

    // A readB flag is turned off by any text other than "1", even an empty one. In the module
    // branches the assignment inside the call sets the configuration's switch and passes the same
    // value on to the filter.
    if (name == QLatin1String("home-page")) c.Homepage = t;
    else if (name == QLatin1String("show-emptysection")) c.ShowEmptySections = readB(t);
    else if (name == QLatin1String("show-sequence")) c.ShowSequence = readB(t);
    else if (name == QLatin1String("show-submission-date")) c.ShowSubmissionDate = readB(t);
    else if (name == QLatin1String("show-submission-type")) c.ShowSubmissionType = readB(t);
    else if (name == QLatin1String("submission-archive-address")) c.SubmissionArchiveAddress = t;
    else if (name == QLatin1String("submission-archive-open-in-new-window")) c.SubmissionArchiveOpenInNewWindow = readB(t);
    else if (name == QLatin1String("submission-register-address")) c.SubmissionRegisterAddress = t;
    else if (name == QLatin1String("use-online-help")) c.UseOnlineHelp = readB(t);
    else if (name == QLatin1String("use-local-help")) c.UseLocalHelp = readB(t);
    else if (name == QLatin1String("show-workingdocuments")) c.ShowWorkingDocuments = readB(t);
    else if (name == QLatin1String("app-language")) c.ApplicationLang = t;
    else if (name == QLatin1String("local-help-filename")) c.LocalHelpFileName = t;
    else if (name == QLatin1String("last-opened-path")) c.LastOpenedPath = t;
    else if (name == QLatin1String("release-number")) c.ReleaseNumber = t;
    else if (name == QLatin1String("app-file-name")) c.AppFileName = t;
    else if (name == QLatin1String("need-log")) c.NeedLog = readB(t);
    else if (name == QLatin1String("us-lifecycle-model")) c.USLifecycleModel = readL(t);
    else if (name == QLatin1String("tw-lifecycle-model")) c.TWLifecycleModel = readL(t);
    else if (name == QLatin1String("eu-lifecycle-model")) c.EULifecycleModel = readL(t);
    else if (name == QLatin1String("ch-lifecycle-model")) c.CHLifecycleModel = readL(t);
    else if (name == QLatin1String("ca-lifecycle-model")) c.CALifecycleModel = readL(t);
    else if (name == QLatin1String("jp-lifecycle-model")) c.JPLifecycleModel = readL(t);
    else if (name == QLatin1String("last-in-process-path")) c.LastInProcessPath = t;
    else if (name == QLatin1String("my-briefcase-location")) c.MyBriefcaseLocaltion = t;
    else if (name == QLatin1String("move-my-briefcase-to-new")) c.MoveMyBriefcaseToNew = readB(t);
    else if (name == QLatin1String("module-1-filter")) applyModule(f, 1, c.Module1Filter = readB(t));
    else if (name == QLatin1String("module-2-filter")) applyModule(f, 2, c.Module2Filter = readB(t));
    else if (name == QLatin1String("module-3-filter")) applyModule(f, 3, c.Module3Filter = readB(t));
    else if (name == QLatin1String("module-4-filter")) applyModule(f, 4, c.Module4Filter = readB(t));
    else if (name == QLatin1String("module-5-filter")) applyModule(f, 5, c.Module5Filter = readB(t));
    else if (name == QLatin1String("open-doc-in-which-tab")) {
        // A blank element keeps the tab choice already in the configuration instead of wiping it.
        if (!t.trimmed().isEmpty())
            c.OpenDocInWhichTab = t;
    } else if (name == QLatin1String("show-section-in-logical")) c.ShowSectionInLogical = readT(t, true);
    else if (name == QLatin1String("order-of-leaf-type")) {
        // Only the listed digits change the order; an empty or unknown text leaves the current one
        // in place.
        if (t == QLatin1String("0")) c.OrderOfLeafType = oltDefault;
        else if (t == QLatin1String("1")) c.OrderOfLeafType = oltFileName;
        else if (t == QLatin1String("2")) c.OrderOfLeafType = oltLeafTitle;
    } else if (name == QLatin1String("order-of-stf-file")) {
        // As with the leaf order, text that isn't listed changes nothing.
        if (t == QLatin1String("0")) c.OrderOfSTFFileTag = olsDefault;
        else if (t == QLatin1String("1")) c.OrderOfSTFFileTag = olsTagName;
    } else if (name == QLatin1String("reopen-applications")) {
        // Cleared first, so loading replaces the list instead of adding to it; an element without
        // children leaves it empty. The names of the children aren't tested.
        c.ReopenList.clear();
        for (const TXmlNode& r : e.ChildElements())
            c.ReopenList.append(r.Text());
    } else if (name == QLatin1String("discover-submissions-dir")) c.DiscoverSubmissionsDir = t.trimmed();
    else if (name == QLatin1String("show-warninginfo")) c.ShowWarningInfo = readB(t);
    else if (name == QLatin1String("color-sequence")) c.ColorSequence = readI(t, 0);
    else if (name == QLatin1String("color-sdate")) c.ColorSDate = readI(t, 0);
    else if (name == QLatin1String("color-stype")) c.ColorSType = readI(t, 0);
    else if (name == QLatin1String("color-repeat-sect")) c.ColorRepeatSections = readI(t, 0);
    else if (name == QLatin1String("Doc-Main-Lang")) c.DocMainLangStr = t.trimmed();
    else if (name == QLatin1String("review-text-code-page")) {
        // A blank code page is ignored, so the one already set stays in force.
        if (!t.trimmed().isEmpty())
            c.ReviewTextCodePage = t.trimmed();
    }
    else if (name == QLatin1String("color-Main-Lang")) c.ColorDocMainLang = readI(t, 0);
    else if (name == QLatin1String("color-Other-Lang")) c.ColorDocOtherLang = readI(t, 0);
    else if (name == QLatin1String("Order-Item-Of-Studies")) c.OrderItemOfStudies = readI(t, 0);
    else if (name == QLatin1String("Order-For-Studies")) c.OrderForStudies = readI(t, 0);
    else if (name == QLatin1String("Pdf-Custom-View")) c.IsCostomPdfView = readT(t, false);
    else if (name == QLatin1String("Pdf-Page-Layout")) c.PdfPageLayout = readI(t, 0);
    else if (name == QLatin1String("Pdf-Zoom-Level")) c.PdfZoomLevel = readI(t, 0);
    else if (name == QLatin1String("Pdf-Navigation-Tab")) c.PdfNavigationTab = readI(t, 0);
    else if (name == QLatin1String("show-EAEUDupXML")) c.ShowEAEUDupXML = readB(t);
    else if (name == QLatin1String("show-EAEUXmlList")) c.ShowEAEUXmlList = readB(t);
    else if (name == QLatin1String("EAEU-Xml-Load-Type")) c.EAEUXmlLoadType = readI(t, 1);
    else if (name == QLatin1String("log-level")) {
        // Text that isn't a number gives level 0.
        c.LogLevel = readI(t, 0);
        // The level's name is derived here and isn't stored in the file; code that changes
        // LogLevel has to refresh it as well.
        c.LogLevelStr = GetLogLevelName(c.LogLevel);
    } else if (name == QLatin1String("log-term")) c.LogTerm = readI(t, 7);
    else if (name == QLatin1String("TocLangSetting")) {
        // The old entries may belong to the parser: dropped from the list, not freed.
        c.TocLangSettingList.clear();
        for (const TXmlNode& x : e.ChildElements()) {
            // The configuration creates the entry and this code only fills it in, so nothing is to
            // be freed here. An index that isn't a number becomes 0.
            TNodeTitleLanguage* lang = c.NewTocLangSetting();
            lang->Region = x.Attribute(QStringLiteral("region"));
            lang->SelectLangIndex = readI(x.Attribute(QStringLiteral("LangIndex")), 0);
            lang->LanguageCode = x.Attribute(QStringLiteral("LangCode"));
            lang->Reminder = x.Attribute(QStringLiteral("Reminder"));
            lang->SelectLangFile = x.Text();
        }
    }
}

} // namespace

void LoadConfigItemFromXml(TConfigItem& config, TGlobalFilter* filter, const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return;
    TXmlDocument doc;
    // WellFormed isn't asked here, unlike in the check of a sequence's files: whatever a
    // recovering parse could keep is used.
    if (!doc.LoadFromFile(fileName))
        return;
    const TXmlNode root = doc.DocumentElement();
    if (!root)
        return;
    // Only the first child element counts; a "general" further down isn't searched for. The writer
    // keeps to this by putting its own in front.
    const TXmlNode general = root.FirstChildElement();
    if (!general || general.NodeName() != QLatin1String("general"))
        return;
    // Settings without an element in the file keep the value they had before the call, so defaults
    // must be set beforehand.
    for (const TXmlNode& e : general.ChildElements())
        readElement(config, filter, e);
}

void WriteConfigItemToXml(TConfigItem& c, const TGlobalFilter* f, const QString& fileName)
{
    // This changes the configuration itself, which is why it is passed non-const. The copied
    // switches stay in it even if saving fails later.
    if (f) {
        c.Module1Filter = f->Module1Filter;
        c.Module2Filter = f->Module2Filter;
        c.Module3Filter = f->Module3Filter;
        c.Module4Filter = f->Module4Filter;
        c.Module5Filter = f->Module5Filter;
    }

    TXmlDocument doc;
    // Starting from the existing file keeps the root's other children. A file that is missing,
    // doesn't load or has no root gives way to a new document with the root "config".
    if (!QFileInfo(fileName).isFile() || !doc.LoadFromFile(fileName) || !doc.DocumentElement())
        doc.CreateNew(QStringLiteral("config"));
    TXmlNode root = doc.DocumentElement();
    // The previous "general" (or whatever came first) goes; the new one comes
    // first, so that the reader finds it and no stale copy stays behind.
    if (const TXmlNode first = root.FirstChildElement())
        root.RemoveChild(first);
    // With root children general, extra, general, the step above removes the first and this loop
    // the last, leaving extra. The new element then goes in front of it.
    for (const TXmlNode& stale : root.ChildElements(QStringLiteral("general")))
        root.RemoveChild(stale);
    TXmlNode general = doc.CreateElement(QStringLiteral("general"));
    // Asks for any first node, not just an element, so the new one also comes before leading
    // comments or text. The variable takes the node that the insertion returns, because all
    // settings are appended through it.
    if (const TXmlNode next = root.FirstChild())
        general = root.InsertBefore(general, next);
    else
        general = root.AppendChild(general);

    // Appends one setting to the "general" element, which is captured by reference and must
    // already be in its place. An empty value gives an element without text. The element is
    // returned so that lists can hang their children on it.
    const auto add = [&](const char* name, const QString& value) {
        TXmlNode e = general.AppendChild(doc.CreateElement(QString::fromLatin1(name)));
        if (!value.isEmpty())
            e.SetText(value);
        return e;
    };

    // The names are matched exactly on load, including case, so "Doc-Main-Lang" must not be
    // changed to lower case on one side only. The order of the calls sets only the order in the
    // file.
    add("home-page", c.Homepage);
    add("show-emptysection", b(c.ShowEmptySections));
    add("show-sequence", b(c.ShowSequence));
    add("show-submission-date", b(c.ShowSubmissionDate));
    add("show-submission-type", b(c.ShowSubmissionType));
    add("submission-archive-address", c.SubmissionArchiveAddress);
    add("submission-archive-open-in-new-window", b(c.SubmissionArchiveOpenInNewWindow));
    add("submission-register-address", c.SubmissionRegisterAddress);
    add("use-online-help", b(c.UseOnlineHelp));
    add("use-local-help", b(c.UseLocalHelp));
    add("show-workingdocuments", b(c.ShowWorkingDocuments));
    add("app-language", c.ApplicationLang);
    add("local-help-filename", c.LocalHelpFileName);
    add("last-opened-path", c.LastOpenedPath);
    add("release-number", c.ReleaseNumber);
    add("app-file-name", c.AppFileName);
    add("need-log", b(c.NeedLog));
    add("us-lifecycle-model", l(c.USLifecycleModel));
    add("tw-lifecycle-model", l(c.TWLifecycleModel));
    add("eu-lifecycle-model", l(c.EULifecycleModel));
    add("ch-lifecycle-model", l(c.CHLifecycleModel));
    add("ca-lifecycle-model", l(c.CALifecycleModel));
    add("jp-lifecycle-model", l(c.JPLifecycleModel));
    add("last-in-process-path", c.LastInProcessPath);
    add("my-briefcase-location", c.MyBriefcaseLocaltion);
    add("move-my-briefcase-to-new", b(c.MoveMyBriefcaseToNew));
    add("module-1-filter", b(c.Module1Filter));
    add("module-2-filter", b(c.Module2Filter));
    add("module-3-filter", b(c.Module3Filter));
    add("module-4-filter", b(c.Module4Filter));
    add("module-5-filter", b(c.Module5Filter));
    // An empty choice is written as an empty element, which the reader skips, so loading it
    // doesn't clear a value set earlier.
    add("open-doc-in-which-tab", c.OpenDocInWhichTab);
    add("show-section-in-logical", b(c.ShowSectionInLogical));
    add("order-of-leaf-type", leafOrderText(c.OrderOfLeafType));
    add("order-of-stf-file", stfOrderText(c.OrderOfSTFFileTag));
    // Written even when the list is empty: the reader clears its list on seeing this element, and
    // without it old paths would stay in a configuration that is loaded again.
    TXmlNode reopen = add("reopen-applications", QString());
    // One child per path in list order, which the reader keeps by appending.
    for (const QString& path : c.ReopenList)
        reopen.AppendChild(doc.CreateElement(QStringLiteral("reopen"))).SetText(path);
    add("discover-submissions-dir", c.DiscoverSubmissionsDir);
    add("show-warninginfo", b(c.ShowWarningInfo));
    add("color-sequence", n(c.ColorSequence));
    add("color-sdate", n(c.ColorSDate));
    add("color-stype", n(c.ColorSType));
    add("color-repeat-sect", n(c.ColorRepeatSections));
    add("Doc-Main-Lang", c.DocMainLangStr);
    add("review-text-code-page", c.ReviewTextCodePage);
    add("color-Main-Lang", n(c.ColorDocMainLang));
    add("color-Other-Lang", n(c.ColorDocOtherLang));
    add("Order-Item-Of-Studies", n(c.OrderItemOfStudies));
    add("Order-For-Studies", n(c.OrderForStudies));
    add("Pdf-Custom-View", b(c.IsCostomPdfView));
    add("Pdf-Page-Layout", n(c.PdfPageLayout));
    add("Pdf-Zoom-Level", n(c.PdfZoomLevel));
    add("Pdf-Navigation-Tab", n(c.PdfNavigationTab));
    add("show-EAEUDupXML", b(c.ShowEAEUDupXML));
    add("show-EAEUXmlList", b(c.ShowEAEUXmlList));
    add("EAEU-Xml-Load-Type", n(c.EAEUXmlLoadType));
    add("need-log", b(c.NeedLog));
    // Only the number is stored; the reader works out the level's name from it.
    add("log-level", n(c.LogLevel));
    add("log-term", n(c.LogTerm));
    // Like the reopen list, this element is written without children for an empty list, so that
    // loading empties the list too.
    TXmlNode langs = add("TocLangSetting", QString());
    for (const TNodeTitleLanguage* lang : c.TocLangSettingList) {
        // Null entries are passed over, so a list read back can be shorter than the one saved.
        if (!lang)
            continue;
        TXmlNode x = langs.AppendChild(doc.CreateElement(QStringLiteral("NodeTitleLangFile")));
        x.SetAttribute(QStringLiteral("region"), lang->Region);
        // Written as a decimal number, the form that readI takes back.
        x.SetAttribute(QStringLiteral("LangIndex"), QString::number(lang->SelectLangIndex));
        x.SetAttribute(QStringLiteral("LangCode"), lang->LanguageCode);
        x.SetAttribute(QStringLiteral("Reminder"), lang->Reminder);
        // The element's own text holds the language file; the other values are attributes, so they
        // can't mix with it.
        if (!lang->SelectLangFile.isEmpty())
            x.SetText(lang->SelectLangFile);
    }

    doc.SetDocumentElement(root);
    // A failed save is reported by exception, so a caller that wants to carry on has to catch it.
    if (!doc.SaveToFile(fileName, true))
        throw std::runtime_error(QStringLiteral("Cannot write \"%1\"").arg(fileName).toStdString());
}

QString ReadInstallLanguage(const QString& iniFile)
{
    // The empty result lets a caller tell an absent file from one that merely lacks the key, which
    // gives "en".
    if (!QFileInfo(iniFile).isFile())
        return QString();
    const TIniFile ini(iniFile);
    const QString lang = ini.ReadString(kSection, kKey, QStringLiteral("en"));
    // Only the exact text "cs" is translated; any other value, including "CS", is returned as it
    // stands.
    return lang == QLatin1String("cs") ? QStringLiteral("zh-CN") : lang;
}

void WriteInstallLanguage(const QString& iniFile, const QString& language)
{
    TIniFile ini(iniFile);
    // The language is stored as given, with no translation back to "cs": a written "zh-CN" is read
    // as "zh-CN".
    ini.WriteString(kSection, kKey, language);
}

bool IsInstallLanguageChanged(const QString& programCopy, const QString& userCopy)
{
    // Tested before reading, because a missing file would otherwise pass for "en" through the
    // default and could seem equal to the other.
    if (!QFileInfo(programCopy).isFile() || !QFileInfo(userCopy).isFile())
        return true;
    QString prog = TIniFile(programCopy).ReadString(kSection, kKey, QStringLiteral("en"));
    // Brings the program copy to the form ReadInstallLanguage returns, so a program copy with "cs"
    // and a user copy with "zh-CN" count as unchanged.
    if (prog == QLatin1String("cs"))
        prog = QStringLiteral("zh-CN");
    // The user copy is taken as it stands. When both files lack the key, both sides are "en" and
    // the result is false.
    const QString user = TIniFile(userCopy).ReadString(kSection, kKey, QStringLiteral("en"));
    return prog != user;
}
