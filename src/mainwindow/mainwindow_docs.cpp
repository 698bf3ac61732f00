// Documents in the content tabs: resolving and opening a document, the tab
// bookkeeping, closing, switching, back and forward, the tab hints, the
// Document menu and the links of browser tabs.

#include "mainwindow/mainwindow.h"
#include "core/common/waitcursor.h"
#include "review/windows/frmflownotestasks.h"

#include "core/base/childlookup.h"
#include "core/base/log.h"
#include "core/common/commonfile.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/lifecycle/leaflifecycle.h"
#include "mainwindow/stubs_review.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/model/stfmodel.h"
#include "core/online/cacheconfig.h"
#include "core/online/documenturl.h"
#include "core/online/handshake.h"
#include "core/online/portalhttp.h"
#include "core/settings/settings.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/documents/framedocs.h"
#include "mainwindow/documents/framelocalcopy.h"
#include "mainwindow/documents/framepdf.h"
#include "mainwindow/documents/linktargets.h"
#include "mainwindow/dialogs/pdflinks.h"
#include "treeviews/nodetests.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "mainwindow/tocpopup.h"
#include "mainwindow/downloadstf.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/documents/openfile.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "parsing/eaeu.h"
#include "parsing/treeservices.h"
#include "properties/frmsubmissionhistory.h"
#include "properties/propertiesdispatch.h"
#include "platform/browser/browserview.h"
#include "platform/olecontainer/olecontainer.h"
#include "platform/shell/shell.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/treeimages.h"
#include "treeviews/treeroutines.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>
#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QToolTip>

#include <exception>
#include <memory>

namespace {


// Opens documents in the content tabs and keeps the top line, the Document menu and the notes dock
// in step with them. OpenDocFile turns a record into a path, checks it and hands it to the frame
// for its type. OpenedItemNodeInfoList and OpenedDocObjList run parallel to the tabs: index i is
// the record and the opener of tab i, so a tab is added to or taken from both. After a switch
// pcContentChange refreshes what depends on the active tab, and UpdateDocumentItems rebuilds the
// menu. Links are checked first and may lead back to OpenDocFile.
void Warn(const QString& msg)
{
    MainMessageDlg(msg, mtWarning, TMsgDlgButtons{mbOK});
}

// The extension with its dot (".pdf"); empty when the name has none.
QString ExtensionOf(const QString& path)
{
    QString name = path;
    name.replace(u'\\', u'/');
    // The folders are cut off before the dot is looked for, so "a.b/readme" gives an empty
    // extension and not ".b/readme". A closing brace is dropped as well: "m1/x.pdf}" gives ".pdf".
    // The case of the letters is kept.
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (name.endsWith(u'}'))
        name.chop(1);
    const int dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString FileNameOf(const QString& path)
{
    QString name = path;
    name.replace(u'\\', u'/');
    return name.mid(name.lastIndexOf(u'/') + 1);
}

// Both sides of a path comparison go through here, so blanks at the ends and the kind of slash do
// not matter. Case is left alone; GetOpenedPageIndex ignores it when comparing.
QString NormalPath(const QString& path)
{
    QString p = path.trimmed();
    p.replace(u'\\', u'/');
    return p;
}

// The name contains none of the sequence numbers added as in-progress sequences.
bool IsSequenceSelected(const QString& name)
{
    // Without a parser there is no list of added sequences, so the name counts as one that none of
    // them claims. Online, true sends a document to the server and false makes OpenDocFile look
    // for it on disk.
    if (!DmParse)
        return true;
    for (int i = 0; i < DmParse->AddSequenceNumberList.Count(); ++i) {
        const QString s = DmParse->AddSequenceNumberList[i];
        // An empty entry has to be skipped, because contains is true for an empty string and would
        // reject any name. The number may stand anywhere in the name: with "0003" in the list,
        // "app/0003/m1/a.pdf" gives false.
        if (!s.isEmpty() && name.contains(s))
            return false;
    }
    return true;
}

TLeafInfo* LinkedLeaf(PItemNodeInfo rec)
{
    return rec ? GetNodeDataLeaf(rec) : nullptr;
}

// A missing leaf or submission gives an empty string. Two leaves without a submission therefore
// count as being of the same sequence when tabs are compared.
QString SequenceOf(const TLeafInfo* leaf)
{
    return leaf && leaf->SubmInfo ? leaf->SubmInfo->SequenceNumber : QString();
}

// A record for a document reached through a link (owned by its tab).
PItemNodeInfo NewLinkRecord(const QString& longFileName, const QString& notLeafInfo)
{
    auto* rec = new TItemNodeInfo();
    rec->NodeType = ntPhysicsFile;
    rec->PhysicsFileInfo = new TPhysicsFileInfo();
    rec->PhysicsFileInfo->LongFileName = longFileName;
    rec->PhysicsFileInfo->FileName = FileNameOf(longFileName);
    rec->docType = longFileName.toLower().endsWith(QLatin1String(".pdf")) ? dtPDF : dtOTHER;
    // Marks the record as one FreeRecordIfOwned may delete. Records that belong to a tree or a
    // study get false before they are opened, since their tab must leave them alive.
    rec->NeedFreeManually = true;
    rec->NotLeafInfo = notLeafInfo;
    return rec;
}

// The server address of a link target's relative path. A tab of a sequence
// added from a local folder names its own file there: then the template
// without a leaf.
QString LinkServerAddress(const QString& relativePath)
{
    QString address = GetDocumentURLForActiveTab(relativePath);
    // The first result can be a local file name. The address is then set back to the relative path
    // before the template is filled, so the local name cannot remain in it.
    if (!IsServerDocumentName(address)) {
        address = relativePath;
        FillCallbackURL({relativePath}, address);
    }
    return address;
}

void FreeRecordIfOwned(PItemNodeInfo rec)
{
    // Accepts null. The record must already be out of OpenedItemNodeInfoList, or its place there
    // taken by another, because the pointer is dead afterwards. PhysicsFileInfo is deleted by
    // itself before the record.
    if (rec && rec->NeedFreeManually) {
        delete rec->PhysicsFileInfo;
        delete rec;
    }
}

// The page a go-to-remote link leads to: its page, or the page of its named
// destination in the target document.
int LinkDestinationPage(const QString& type, const QString& data, const QString& source, int page,
                        const QString& destName)
{
    // A page number that is already known wins. A name is looked up in the target document for
    // gotor links alone; for another type -1 goes back unchanged. Page -1 with type "GoToR" and
    // name "sec2" leads to the lookup, page 4 with the same name returns 4.
    if (page >= 0 || destName.isEmpty() || type.toLower() != QLatin1String("gotor"))
        return page;
    return NamedDestinationPageOf(LinkTargetPath(type, data, source), destName);
}

// The folder of the last archive OpenDocFile extracted (for the browser tab it opens).
QString& PendingPackageFolder()
{
    // One variable for the whole program, since the opener functions have no parameter for the
    // folder. OpenDocFile sets it, OpenInBrowserFrame takes it over and clears it, and whatever is
    // left is deleted at the end of OpenDocFile.
    static QString folder;
    return folder;
}

} // namespace

// A fresh folder below the product-information folder for one archive.
QString NewPimsPackageFolder(const QString& archive)
{
    const QString root = GetPimsFolder();
    QDir().mkpath(root);
    // Characters other than word characters, dots and hyphens become underscores, so the archive's
    // name can serve as a folder name: "my file (1).zip" gives "my_file__1_".
    const QString base = QFileInfo(archive).completeBaseName().replace(QRegularExpression(QStringLiteral("[^\\w.-]")),
                                                                       QStringLiteral("_"));
    // The time and the counter make the name unique, and the time is read again in each round.
    // mkpath also has to succeed, so a root that cannot be written to runs through the counter and
    // ends with an empty string, on which the caller gives up.
    for (int n = 0;; ++n) {
        const QString folder = QDir(root).filePath(base + u'-' + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                                   u'-' + QString::number(n));
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
            return folder;
        if (n > 1000)
            return QString();
    }
}

// ---------------------------------------------------------------- set-up

void TFrmMain::SetupDocumentTabs()
{
    pcContent->SetTabWidth(281);
    pcContent->SetAlwaysShowedTabString(QStringLiteral("Validation Results"));
    pcContent->SetBackButtonHint(QStringLiteral("Back"));
    pcContent->SetForwardButtonHint(QStringLiteral("Forward"));
    pcContent->SetBackButtonImageIndex(36);
    pcContent->SetForwardButtonImageIndex(37);
    pcContent->SetImages(ImageListTree());
    pcContent->SetBackButtonEnabled(true);
    pcContent->SetForwardButtonEnabled(true);
    pcContent->SetBackButtonVisible(false);
    pcContent->SetForwardButtonVisible(false);
    // Clicks and moves on the tab strip reach the window through these callbacks, which capture
    // this. The window must therefore outlive the control's use of them.
    pcContent->OnChange = [this] { pcContentChange(); };
    pcContent->OnTabImageClick = [this](int i) { pcContentTabImageClick(i); };
    pcContent->OnBackButtonClick = [this](TKOLTPageControl* s, int i) { pcContentBackButtonClick(s, i); };
    pcContent->OnForwardButtonClick = [this](TKOLTPageControl* s, int i) { pcContentForwardButtonClick(s, i); };
    pcContent->OnMouseDown = [this](Qt::MouseButton b, const QPoint& p) { pcContentMouseDown(b, p); };
    pcContent->OnMouseMove = [this](const QPoint& p) { pcContentMouseMove(p); };
    pcContent->OnMouseEnter = [this] { pcContentMouseEnter(); };
    pcContent->OnMouseLeave = [this] { pcContentMouseLeave(); };

    miBack = pmPageContent->findChild<QAction*>(QStringLiteral("miBack"));
    miForward = pmPageContent->findChild<QAction*>(QStringLiteral("miForward"));
    // findChild sees only objects that have the menu as an ancestor. An action that was merely
    // added to the menu has another parent, so the menu's own action list is searched by name as
    // well.
    if (!miBack || !miForward) {
        for (QAction* a : pmPageContent->actions()) {
            if (a->objectName() == QLatin1String("miBack"))
                miBack = a;
            else if (a->objectName() == QLatin1String("miForward"))
                miForward = a;
        }
    }
    // Both actions may be missing. Their later uses test for null too, so a menu without them
    // works.
    if (miBack)
        connect(miBack, &QAction::triggered, this, [this] { miBackClick(); });
    if (miForward)
        connect(miForward, &QAction::triggered, this, [this] { miForwardClick(); });
    // Appends to whatever the menu holds already. A second call would add the close items again
    // and connect the actions twice, so the set-up runs once per window.
    pmPageContent->addSeparator();
    CloseThisTab1 = pmPageContent->addAction(QStringLiteral("&Close tab"));
    CloseThisTab1->setObjectName(QStringLiteral("CloseThisTab1"));
    Closeothertabs1 = pmPageContent->addAction(QStringLiteral("Close Other &Tabs"));
    Closeothertabs1->setObjectName(QStringLiteral("Closeothertabs1"));
    CloseAllTabs1 = pmPageContent->addAction(QStringLiteral("Cl&ose All Tabs"));
    CloseAllTabs1->setObjectName(QStringLiteral("CloseAllTabs1"));
    connect(CloseThisTab1, &QAction::triggered, this, [this] { CloseThisTab1Click(); });
    connect(Closeothertabs1, &QAction::triggered, this, [this] { Closeothertabs1Click(); });
    connect(CloseAllTabs1, &QAction::triggered, this, [this] { CloseAllTabs1Click(); });
    DocumentD1->setEnabled(false);
    if (QAction* links = pmPageContent->findChild<QAction*>(QStringLiteral("PDFLinks1")))
        connect(links, &QAction::triggered, this, [this] { PDFLinks1Click(); });
    if (tbtnDocPre)
        connect(tbtnDocPre, &QToolButton::clicked, this, [this] { tbtnDocPreClick(); });
    if (tbtnDocNext)
        connect(tbtnDocNext, &QToolButton::clicked, this, [this] { tbtnDocNextClick(); });
    if (FrmPDFLinks) {
        // A link chosen in the links window takes the same way as a click in the document, with
        // the same checks. The cancel result is dropped, as no control is waiting for it here.
        FrmPDFLinks->FollowLink = [this](TPDFLink* link) {
            bool cancel = false;
            onFoxitHyperLink(static_cast<TPdfControl*>(link->sender), link->LinkType, link->LinkData,
                             LinkDestinationPage(link->LinkType, link->LinkData, link->SourceFile,
                                                 link->DestPageIndex, link->DestName),
                             cancel);
        };
        FrmPDFLinks->OpenWebAddress = [](const QString& address) { return ShellOpen(address); };
        FrmPDFLinks->DisplayPath = [this](const QString& path) {
            QString shown = GetRelativePathFromURL(path);
            const TDmParse* p = Parser();
            if (p && p->BackboneInfoManager && p->ApplicationInfo &&
                (p->BackboneInfoManager->BackboneType == btApplication ||
                 p->BackboneInfoManager->BackboneType == btSubmission) &&
                !path.contains(p->ApplicationInfo->PhysicalFolderName, Qt::CaseInsensitive)) {
                // For a path outside the application folder, the folder in front of the relative
                // part is shown too. With "C:\dta\app2\0001\a.pdf" and the relative part
                // "0001\a.pdf", at is 12, the slash at 11 is cut off, the folder is "C:/dta/app2"
                // and the text becomes "app2\0001\a.pdf".
                QString before = path;
                before.replace(u'\\', u'/');
                QString rel = shown;
                rel.replace(u'\\', u'/');
                const int at = before.lastIndexOf(rel);
                if (at > 0) {
                    const QString folder = before.left(at - (before.at(at - 1) == u'/' ? 1 : 0));
                    shown = folder.mid(folder.lastIndexOf(u'/') + 1) + u'\\' + shown;
                }
            }
            return shown;
        };
    }
}

// Null stands for an index out of range and also for a study tab, which has no opener in the list.
// Callers must test the result.
TOpenFile* TFrmMain::OpenerOfTab(int index) const
{
    return index >= 0 && index < OpenedDocObjList.size() ? qobject_cast<TOpenFile*>(OpenedDocObjList[index]) : nullptr;
}

// ---------------------------------------------------------------- opening

TDocumentRoots TFrmMain::DocumentRoots() const
{
    TDocumentRoots roots;
    const TDmParse* parser = m_dmParse.get();
    // Empty roots mean that nothing is open. IsDocumentOpenable reads this as no restriction,
    // while IsLinkTargetAllowed falls back to the folders of the document that holds the link.
    if (!parser || !parser->BackboneInfoManager)
        return roots;
    if (IsHandShakeProtocol()) {
        // The documents cache: the cache root, the application's folder in it,
        // and the folder EAEU dossiers are extracted into.
        for (const QString& folder : {OnlineCacheRoot, parser->CachedDocsPath, GetCacheFolder()})
            if (!folder.isEmpty())
                roots.Folders << folder;
        // In-progress sequences added from a local folder are read where they lie.
        const TBackboneInfoManager& manager = *parser->BackboneInfoManager;
        // Limited to in-process sequences with a root folder, because the other documents come
        // through the cache folders added above.
        for (int i = 0; i < manager.GetBackboneInfoCount(); ++i)
            if (const TBackboneInfo* b = manager.GetBackboneInfoByIndex(i);
                b && b->InProcessType == iptInProcess && !b->BackboneRootUrl.isEmpty())
                roots.Folders << b->BackboneRootUrl;
        return roots;
    }
    const TBackboneInfoManager& manager = *parser->BackboneInfoManager;
    const QString opened = manager.BackbonePath;
    if (opened.isEmpty())
        return roots;
    roots.Folders << opened;
    // Returns before the backbone type is looked at, so for these dossiers neither sibling
    // sequences nor sibling applications are added.
    if (isEAEU) {
        roots.Folders << GetCacheFolder(); // the dossiers' documents are extracted there
        return roots;
    }
    // Decides how far references may lead. An open application adds its sequences' own folders and
    // its parent as the place of other applications. An open sequence adds its parent as the place
    // of sibling sequences. With another type the opened folder stands alone.
    switch (manager.BackboneType) {
    case btApplication:
        // Sequences kept in other application folders, and other applications beside this one.
        for (int i = 0; i < manager.GetBackboneInfoCount(); ++i)
            if (const TBackboneInfo* b = manager.GetBackboneInfoByIndex(i); b && !b->BackboneRootUrl.isEmpty())
                roots.Folders << b->BackboneRootUrl;
        roots.ApplicationParents << GetParentFolderPath(opened);
        break;
    case btSubmission:
    case btNeeSSubm:
        roots.SequenceParents << GetParentFolderPath(opened);
        break;
    default:
        break;
    }
    return roots;
}

bool TFrmMain::IsDocumentOpenable(const QString& fileName, const QString& href)
{
    // Empty names and server addresses have no place on disk to compare, so they pass. What
    // becomes of them is decided later, when the document is looked up or fetched.
    if (fileName.isEmpty() || IsServerDocumentName(fileName))
        return true;
    const TDocumentRoots roots = DocumentRoots();
    // Nothing open: no submission whose references could lead out of it.
    if (roots.Folders.isEmpty() || IsPathInsideFolder(fileName, roots))
        return true;
    // The log gets the resolved path, the message shows the reference as the submission writes it.
    // Without an href the file name stands in for it in both.
    LogWarn(QStringLiteral("A document outside the application was not opened: ") + ResolvedPath(fileName)
            + QStringLiteral(" (") + (href.isEmpty() ? fileName : href) + QLatin1Char(')'));
    Warn(FormatPercentS(LangTextOr(QStringLiteral("msg.mainunit.document.outside.application"),
                                    QStringLiteral("The document \"%s\" lies outside the application and is not opened.")),
                         {href.isEmpty() ? fileName : href}));
    return false;
}

// Control runs in three steps: find the path and extension of the record, check and if needed
// unpack it, then open a tab and refresh the panes. With DoOpen false a leaf or a file is resolved
// and checked but gets no tab. An early return leaves the panes as they were, which suits a
// document that was refused.
void TFrmMain::OpenDocFile(PItemNodeInfo ItemNodeInfo, bool DoOpen)
{
    if (!ItemNodeInfo)
        return;
    TWaitCursor wait;
    PItemNodeInfo rec = ItemNodeInfo;
    // Server access needs both the protocol and the callback that fetches documents. Without the
    // callback the code below treats the documents as local files.
    const bool online = IsHandShakeProtocol() && m_handshakeMsg && m_handshakeMsg->FnGetDocument;
    const QString region = DmParse && DmParse->ApplicationInfo ? DmParse->ApplicationInfo->Region : QString();

    if (rec->NodeType == ntSTFCompositeSection) {
        OpenInStudyFrame(rec, DoOpen);
    } else if (rec->NodeType == ntLeaf || rec->NodeType == ntSTFLeaf || rec->NodeType == ntPhysicsFile) {
        QString fileName, relativePath, ext;
        if (rec->NodeType == ntLeaf || rec->NodeType == ntSTFLeaf) {
            // The two kinds keep their leaf in different places: ntLeaf in LeafInfo, while
            // ntSTFLeaf is resolved through the study's data. A leaf whose operation is "delete"
            // has no document to show.
            TLeafInfo* leaf = rec->NodeType == ntLeaf ? rec->LeafInfo : LinkedLeaf(rec);
            if (!leaf || leaf->operation == QLatin1String("delete"))
                return;
            // Three ways to an address. Outside the eaeu region, and for study leaves,
            // GetDocumentURL works on leaf->url. For eaeu online the relative path and the stored
            // file type are used. For eaeu offline the file is extracted first.
            if (rec->NodeType == ntSTFLeaf || region != QLatin1String("eaeu")) {
                relativePath = leaf->relativePath;
                ext = ExtensionOf(relativePath);
                GetDocumentURL(leaf, {relativePath}, leaf->url);
            } else if (online) {
                relativePath = leaf->relativePath;
                ext = leaf->EAEU().EAEUFileType;
            } else {
                if (!ExtractEAEULeafFile(leaf)) {
                    Warn(GetCannotOpenFileMessage(leaf->title));
                    return;
                }
                // Read after the extraction on purpose, since the extension has to be that of the
                // address the leaf has by then.
                ext = ExtensionOf(leaf->url);
            }
            fileName = leaf->url;
            // A study file waits for its archive while that is still being fetched.
            const QString lower = fileName.toLower();
            if (rec->NodeType == ntLeaf && (lower.endsWith(QLatin1String(".xml")) || lower.endsWith(QLatin1String(".xml}")))
                && IsHandShakeProtocol() && DownloadSTFWorker && !m_dmParse->DownloadSTFFinished) {
                TriedToOpenSTF = true;
                Warn(TDmParse::LangText(QStringLiteral("msg.mainunit.stf.unavailable")));
                return;
            }
            if (!IsDocumentOpenable(fileName, leaf->xlink_href))
                return;
        } else {
            if (!rec->PhysicsFileInfo)
                return;
            fileName = rec->PhysicsFileInfo->LongFileName;
            ext = ExtensionOf(fileName);
            // Online, a relative path is worked out for names without an added sequence number.
            // For other files it stays empty, and the frame gets the long file name alone.
            if (online && IsSequenceSelected(fileName))
                relativePath = GetRelativePathFromURL(fileName);
            if (!IsDocumentOpenable(fileName, fileName))
                return;
        }
        // A local document must exist; a server document is fetched by its frame.
        if ((!online || !IsSequenceSelected(fileName)) && !QFileInfo(fileName).isFile()) {
            Warn(GetCannotOpenFileMessage(fileName));
            return;
        }
        // Archives are product-information packages, each extracted into a fresh folder.
        if (GetImageIndex(ext) == 11) {
            // Image index 11 serves as the test for an archive here and again in
            // OpenInBrowserFrame. Both places must use the same number, or an extracted package
            // would not be opened through its Pim.xml.
            bool downloaded = false; // only the program's own copy is deleted after the extraction
            if (online && IsServerDocumentName(fileName)) {
                TLocalCopyContext ctx = CurrentLocalCopyContext(false);
                ctx.BackboneType = btApplication; // the relative path is kept whole here
                const TLocalCopy copy = FetchLocalCopy(fileName, relativePath, ctx);
                // The download can fail in several ways, so the file itself is checked and the
                // copy's outcome is used for the message. Without this the extraction below would
                // start on an empty path.
                if (copy.LocalPath.isEmpty() || !QFileInfo(copy.LocalPath).isFile()) {
                    LogError(QStringLiteral("File not Exists :") + copy.LocalPath);
                    Warn(CannotOpenDocumentMessage(fileName, copy));
                    return;
                }
                fileName = copy.LocalPath;
                downloaded = true;
            }
            const QString folder = NewPimsPackageFolder(fileName);
            if (folder.isEmpty())
                return;
            UnzipFileToLocalDir(fileName, folder);
            // The archive has to be deleted after the extraction and not before. For a local
            // archive the flag is false and the user's file stays where it is.
            if (downloaded)
                QFile::remove(fileName);
            // Pim.xml at the top of the folder tells whether this was a package. If it is missing,
            // the folder just made is removed again and nothing opens.
            if (!QFileInfo(folder + QStringLiteral("/Pim.xml")).isFile()) {
                QDir(folder).removeRecursively();
                return;
            }
            // The style sheet is copied beside the package's own files, below util/style. If the
            // program has none installed the step is skipped and the package is opened all the
            // same.
            const QString xsl = GetAppDir() + QStringLiteral("/system/pim/eu-pim-2-6.xsl");
            if (QFileInfo(xsl).isFile()) {
                QDir().mkpath(folder + QStringLiteral("/util/style"));
                QFile::copy(xsl, folder + QStringLiteral("/util/style/eu-pim-2-6.xsl"));
            }
            PendingPackageFolder() = folder;
        }
        if (DoOpen) {
            SetPageNoteTaskButtonsVisible(false);
            // The type is reset because the same record may have been opened in another way
            // before. OpenInPDFFrame sets dtPDF again; the other frames leave dtOTHER.
            rec->docType = dtOTHER;
            switch (ChooseOpenerKind(ext, DmParse ? DmParse->UserSettings.get() : nullptr)) {
            case TOpenerKind::PDF: OpenInPDFFrame(relativePath, rec, DoOpen, true); break;
            case TOpenerKind::Ole: OpenInOleFrame(relativePath, rec, DoOpen); break;
            case TOpenerKind::Image: OpenInImageFrame(relativePath, rec, DoOpen); break;
            case TOpenerKind::Text: OpenInTextFrame(relativePath, rec, DoOpen); break;
            case TOpenerKind::Browser: OpenInBrowserFrame(relativePath, rec, DoOpen, true); break;
            }
        }
        if (!PendingPackageFolder().isEmpty()) {
            // Not taken by a browser tab: nothing refers to the folder any more.
            QDir(PendingPackageFolder()).removeRecursively();
            PendingPackageFolder().clear();
        }
    }

    // Panes.
    if (rec->NodeType == ntLeaf || rec->NodeType == ntSTFLeaf) {
        // Also reached when a frame could not show the document, so the notes dock follows the
        // record that was asked for, not the success of the opening.
        ShowNotesTasksDock(rec);
    } else {
        pnDockNotesTasks->setVisible(false);
        const TBackboneInfoManager* bm = DmParse ? DmParse->BackboneInfoManager.get() : nullptr;
        if (rec->NodeType == ntPhysicsFile && bm && (bm->BackboneType == btNeeSApp || bm->BackboneType == btNeeSSubm))
            ShowNotesTasksDock(rec);
    }
    // Looks at the number of tabs and not at the result. If the one tab was closed again because
    // its document failed, the start panel comes back.
    if (pcContent->count() > 0) {
        PnlAbout->setVisible(false);
        pcContent->setVisible(true);
    } else {
        HideTopLine();
        pnDockNotesTasks->setVisible(false);
        pcContent->setVisible(false);
        PnlAbout->setVisible(true);
    }
    UpdateDocumentItems();
}

namespace {

// The document name a tab opens, and the leaf behind it (null for a file record).
bool TabDocumentName(PItemNodeInfo rec, bool online, bool mapAlways, bool preferLocalOriginal, QString& name,
                     TLeafInfo*& leaf)
{
    leaf = nullptr;
    if (rec->NodeType == ntLeaf || rec->NodeType == ntSTFLeaf) {
        leaf = rec->NodeType == ntLeaf ? rec->LeafInfo : LinkedLeaf(rec);
        if (!leaf)
            return false;
        name = leaf->url;
        // The resolved address is kept in name and the leaf gets its original one back, so an
        // address made for this opening does not stay in the tree. The order matters: reset first,
        // and the resolved address would be lost.
        leaf->url = leaf->OriginalURL;
        // Set for the browser frame: a file that exists under the original address wins over the
        // resolved one.
        if (preferLocalOriginal && !leaf->OriginalURL.isEmpty() && QFileInfo(leaf->OriginalURL).isFile())
            name = leaf->OriginalURL;
        return true;
    }
    if (rec->NodeType == ntPhysicsFile && rec->PhysicsFileInfo) {
        name = rec->PhysicsFileInfo->LongFileName;
        // The PDF frame asks for the mapping of any file record. The other frames map names
        // without an added sequence number, so a file of an added local sequence keeps its path.
        if (online && (mapAlways || IsSequenceSelected(name))) {
            // A throw-away leaf on the stack carries the two paths, so that a plain file gets its
            // address from the same function as a leaf.
            TLeafInfo temp;
            temp.relativePath = GetRelativePathFromURL(name);
            temp.url = name;
            name = GetLeafDocumentURL(&temp);
        }
        return true;
    }
    return false;
}

} // namespace

// Shared first half of opening a tab: hides the history buttons, sets the top line, enters record
// and opener in the two lists and gives the tab its title, icon and tag. The document is not
// loaded yet. The caller does that with the returned opener and closes the tab again if it fails.
template <class TOpener>
static TOpener* MakeDocumentTab(TFrmMain* m, PItemNodeInfo rec, const QString& name, TLeafInfo* leaf, bool pdf)
{
    rec->ShowBackButton = false;
    rec->ShowForwardButton = false;
    m->pcContent->SetBackButtonVisible(false);
    m->pcContent->SetForwardButtonVisible(false);
    m->SetTopLineInfo(rec);
    // Goes in before the opener is made and the page activated, because pcContentChange looks up
    // the record by tab index and would find none for the new page.
    m->OpenedItemNodeInfoList.append(rec);
    auto* opener = new TOpener(m->pcContent);
    m->OpenedDocObjList.append(opener);
    // Takes the last page to be the new one, so the opener's constructor has to add its page at
    // the end.
    m->pcContent->SetActivePageIndex(m->pcContent->count() - 1);
    m->PnlAbout->setVisible(false);
    m->pcContent->setVisible(true);
    opener->TabImageIndex = pdf ? 2 : GetImageIndex(name);
    if (rec->NodeType == ntPhysicsFile) {
        opener->TabTitle = rec->PhysicsFileInfo->FileName;
        opener->TabTag = 0;
    } else if (leaf) {
        opener->TabTitle = leaf->title;
        const quint8 status = GetLeafLifecycleStatus(leaf);
        // Stored in the leaf as well, since the tab hint prints leaf->Status and computes it just
        // when it is still lcsNotComputed.
        leaf->Status = status;
        // A new leaf that is still current needs no mark and gets 0. Any other leaf gets its
        // status as tag, so a replaced one can be told apart on the tab.
        opener->TabTag = leaf->operation == QLatin1String("new") && status == lcsCurrent ? 0 : status;
    }
    return opener;
}

void TFrmMain::OpenInPDFFrame(const QString& relativePath, PItemNodeInfo rec, bool, bool HookLinks)
{
    const bool online = IsHandShakeProtocol() && m_handshakeMsg && m_handshakeMsg->FnGetDocument;
    QString name;
    TLeafInfo* leaf = nullptr;
    if (!TabDocumentName(rec, online, true, false, name, leaf))
        return;
    auto* opener = MakeDocumentTab<TOpenPDFFile>(this, rec, name, leaf, true);
    // Connected before the file is opened, so links work as soon as the document is shown. The
    // local bool stands between the signal's pointer and the handler's reference.
    if (HookLinks && opener->AFramePDF) {
        connect(opener->AFramePDF->FoxitPDFSDK1, &TPdfControl::HyperLink, this,
                [this](TPdfControl* s, const QString& type, const QString& data, const TPdfLinkInfo& link,
                       bool* cancel) {
                    bool c = *cancel;
                    onFoxitHyperLink(s, type, data,
                                     LinkDestinationPage(type, data, s ? s->FilePath() : QString(),
                                                         link.DestPageIndex, link.DestName),
                                     c);
                    *cancel = c;
                });
    }
    rec->docType = dtPDF;
    rec->iActiveDocID = opener->OpenFileR(name, relativePath);
    // May not be the final count when the document is still being read; the handler below sets it
    // again once the worker is done.
    rec->PDFPageCount = opener->AFramePDF ? opener->AFramePDF->GetPageCount() : 0;
    // A negative number means that the document could not be opened. The new tab is the active one
    // at this point, so the active index names the tab to close.
    if (rec->iActiveDocID < 0) {
        CloseContentTab(pcContent->ActivePageIndex());
        return;
    }
    if (opener->AFramePDF && opener->AFramePDF->OpenPDFPending()) {
        // The document is read on a worker; its tab learns the result, or goes when it is not shown.
        connect(
            opener->AFramePDF, &TFramePDF::OpenPDFFinished, this,
            [this, opener](int result) {
                // The tab is found by its opener and not by a remembered index, since tabs to its
                // left may have been closed while the worker was reading. A result of -1 means
                // that the tab itself is gone.
                const int index = int(OpenedDocObjList.indexOf(opener));
                if (index < 0)
                    return;
                if (PItemNodeInfo r = OpenedItemNodeInfoList.value(index, nullptr)) {
                    r->iActiveDocID = result;
                    r->PDFPageCount = opener->AFramePDF->GetPageCount();
                }
                if (result < 0) {
                    // Another tab the user went to meanwhile stays the active one.
                    QWidget* active = pcContent->widget(pcContent->ActivePageIndex());
                    // CloseContentTab activates the left neighbour of the closed tab. The page the
                    // user was on is remembered as a widget, because its index drops by one when a
                    // tab before it goes. It is made active again unless it was the failed one.
                    const bool wasActive = pcContent->ActivePageIndex() == index;
                    CloseContentTab(index);
                    if (!wasActive && pcContent->indexOf(active) >= 0)
                        pcContent->SetActivePageIndex(pcContent->indexOf(active));
                    // Closing a tab does not refresh the top line and the notes dock, so this is
                    // done here while a tab is left.
                    if (pcContent->count() > 0)
                        pcContentChange();
                }
                UpdateDocumentItems();
            },
            Qt::SingleShotConnection);
    }
}

// Opener class and image are the only things that differ between the OLE, image and text tabs; the
// rest is done here. A failed load closes the tab just made, which is still the active one.
template <class TOpener>
static void OpenPlainTab(TFrmMain* m, const QString& relativePath, PItemNodeInfo rec, bool online)
{
    QString name;
    TLeafInfo* leaf = nullptr;
    if (!TabDocumentName(rec, online, false, false, name, leaf))
        return;
    auto* opener = MakeDocumentTab<TOpener>(m, rec, name, leaf, false);
    if (!opener->OpenFile(name, relativePath))
        m->CloseContentTab(m->pcContent->ActivePageIndex());
}

void TFrmMain::OpenInOleFrame(const QString& relativePath, PItemNodeInfo rec, bool)
{
    OpenPlainTab<TOpenDocXPT>(this, relativePath, rec, IsHandShakeProtocol() && m_handshakeMsg && m_handshakeMsg->FnGetDocument);
}

void TFrmMain::OpenInImageFrame(const QString& relativePath, PItemNodeInfo rec, bool)
{
    OpenPlainTab<TOpenImage>(this, relativePath, rec, IsHandShakeProtocol() && m_handshakeMsg && m_handshakeMsg->FnGetDocument);
}

void TFrmMain::OpenInTextFrame(const QString& relativePath, PItemNodeInfo rec, bool)
{
    OpenPlainTab<TOpenText>(this, relativePath, rec, IsHandShakeProtocol() && m_handshakeMsg && m_handshakeMsg->FnGetDocument);
}

void TFrmMain::OpenInBrowserFrame(const QString& relativePath, PItemNodeInfo rec, bool, bool HookEvents)
{
    const bool online = IsHandShakeProtocol() && m_handshakeMsg && m_handshakeMsg->FnGetDocument;
    QString name;
    TLeafInfo* leaf = nullptr;
    // The last flag prefers the original file on disk, unlike the other frames.
    if (!TabDocumentName(rec, online, false, true, name, leaf))
        return;
    QString package;
    if (GetImageIndex(name) == 11) {
        package = PendingPackageFolder();
        // A package is shown through its Pim.xml. On failure this returns before a tab exists and
        // leaves the pending folder set, so OpenDocFile deletes it.
        name = package.isEmpty() ? QString() : package + QStringLiteral("/Pim.xml");
        if (name.isEmpty() || !QFileInfo(name).isFile()) {
            Warn(GetCannotOpenFileMessage(name));
            return;
        }
    }
    auto* opener = MakeDocumentTab<TOpenIEBrowser>(this, rec, name, leaf, false);
    if (!package.isEmpty()) {
        // From here on the tab owns the folder: CloseContentTab deletes it through PackageFolder.
        // Clearing the pending one keeps OpenDocFile from deleting it while the tab shows it.
        opener->PackageFolder = package;
        PendingPackageFolder().clear();
    }
    // The handlers are in place before OpenFile, so the first load can report through them too.
    if (HookEvents) {
        opener->AFrameIEBrowser->WebBrowser->OnBeforeNavigate = [this](TBrowserView* b, const QString& t, bool* c) {
            BrowserTabBeforeNavigate(b, t, c);
            // The busy bar starts when the navigation goes ahead. For a cancelled one it would
            // have to wait for a completion that belongs to no page.
            if (!*c)
                WebBrowserMainBeforeNavigate2();
        };
        opener->AFrameIEBrowser->WebBrowser->OnNavigateComplete = [this](TBrowserView*) {
            WebBrowserMainNavigateComplete2();
        };
        opener->AFrameIEBrowser->WebBrowser->OnCommandStateChange = [this](TBrowserView*, int command, bool enable) {
            WebBrowserMainCommandStateChange(command, enable);
        };
    }
    if (!opener->OpenFile(name, relativePath))
        CloseContentTab(pcContent->ActivePageIndex());
}

// A study tab is built by hand, because it shows the study's details and versions and not a file.
// It follows the same steps as MakeDocumentTab: history buttons hidden, top line set, both lists
// extended, last page activated.
void TFrmMain::OpenInStudyFrame(PItemNodeInfo rec, bool)
{
    if (!rec || rec->NodeType != ntSTFCompositeSection)
        return;
    rec->ShowBackButton = false;
    rec->ShowForwardButton = false;
    pcContent->SetBackButtonVisible(false);
    pcContent->SetForwardButtonVisible(false);
    SetTopLineInfo(rec);
    OpenedItemNodeInfoList.append(rec);
    auto* sheet = new TTabSheet(pcContent);
    const TSTFLeafInfo* study = rec->STFLeafInfo;
    sheet->SetCaption(QStringLiteral("<") + (study ? study->STFStudyID : QString()) + QStringLiteral("> ") +
                      (study ? study->STFTitle : QString()));
    sheet->SetImageIndex(30);
    sheet->SetTag(0);
    pcContent->AttachPage(sheet);
    // The empty entry keeps the two lists at the same length. Without it the openers of later tabs
    // would stand one place too low.
    OpenedDocObjList.append(nullptr);
    pcContent->SetActivePageIndex(pcContent->count() - 1);
    auto* lay = new QVBoxLayout(sheet);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TFrameStudy(sheet);
    lay->addWidget(frame);
    // Runs when the user opens a version from the study's list. The tree has to be set first, as
    // the next and previous buttons start from it. A tab that already shows the record is brought
    // forward instead of opening a second one.
    frame->OnOpenRecord = [this](PItemNodeInfo r) {
        r->BelongTovstTree = VSTeCTDTOC->Tree();
        const int index = GetOpenedPageIndex(r);
        if (index >= 0) {
            try {
                pcContent->SetActivePageIndex(index);
                pcContentChange();
            } catch (...) {
            }
            return;
        }
        // The record is not the tab's own, so closing the tab must not delete it.
        r->NeedFreeManually = false;
        OpenDocFile(r, true);
    };
    frame->OnShowProperties = [this](PItemNodeInfo r) {
        r->BelongTovstTree = VSTeCTDTOC->Tree();
        if ((r->NodeType == ntLeaf || r->NodeType == ntPhysicsFile || r->NodeType == ntSTFLeaf)
            && !r->NotLeafInfo.isEmpty())
            SetAppDisplayInfo(r->NotLeafInfo);
        ShowNodeProperties(r, AppDisplayInfo());
    };
    // Details come first because they apply the interface language to the whole frame. The list
    // then writes its own header for the third column in the jp region, which a later language
    // pass could overwrite.
    FillStudyFrameDetails(frame, study);
    FillStudyFrameList(frame, study);
    frame->show();
    // Handles waiting events, so the new frame can be laid out and painted. Other handlers may run
    // before this returns, which callers have to allow for.
    QCoreApplication::processEvents();
    PnlAbout->setVisible(false);
    pcContent->setVisible(true);
}

void TFrmMain::FillStudyFrameDetails(TFrameStudy* frame, const TSTFLeafInfo* study)
{
    if (!frame || !study)
        return;
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(frame);
    ApplyPositionItems(frame);
    frame->LblStudyNumber->setPlainText(study->STFStudyID);
    frame->lblTitle1->setPlainText(study->STFTitle);
    // Rows are appended and the table is not cleared first, so a frame is filled once. A category
    // with type "t" and value "v" shows as "[t] v".
    for (const TSTFCategory* c : study->STFCategoryList) {
        if (!c)
            continue;
        const int row = frame->vleDetail->rowCount();
        frame->vleDetail->insertRow(row);
        frame->vleDetail->setItem(row, 0, new QTableWidgetItem(c->Name));
        frame->vleDetail->setItem(row, 1,
                                  new QTableWidgetItem(QStringLiteral("[") + c->InfoType + QStringLiteral("] ") + c->Value));
    }
}

void TFrmMain::FillStudyFrameList(TFrameStudy* frame, const TSTFLeafInfo* study)
{
    if (!frame || !study)
        return;
    const TApplicationInfo* app = DmParse ? DmParse->ApplicationInfo.get() : nullptr;
    const QString region = app ? app->Region : QString();
    // The tree record of a version: the record of that very leaf, else the
    // first study-tagging record with the same ID (or, without IDs, the same url).
    const auto recordOf = [app](const TLeafInfo* leaf) -> PItemNodeInfo {
        if (!app)
            return nullptr;
        PItemNodeInfo match = nullptr;
        for (const TSubmissionInfo* S : app->SubmissionList) {
            for (PItemNodeInfo r : S->ItemNodeInfoList) {
                if (!r || r->NodeType != ntLeaf || !r->LeafInfo || !IsSTFLeafInfo(r->LeafInfo))
                    continue;
                // The very leaf ends the search at once. A record that merely has the same ID is
                // kept in match while the search goes on, so with two records of ID "x1" the
                // second one is returned if it holds the leaf itself.
                if (r->LeafInfo == leaf)
                    return r;
                if (match)
                    continue;
                const QString a = r->LeafInfo->ID.trimmed(), b = leaf->ID.trimmed();
                // IDs are compared when both are filled; otherwise the addresses decide. Two
                // different IDs therefore do not match even if the addresses are equal.
                if (!a.isEmpty() && !b.isEmpty() ? a == b : r->LeafInfo->url == leaf->url)
                    match = r;
            }
        }
        return match;
    };
    const auto icon = [this](int index) { return index >= 0 ? QIcon(TreeImage(index)) : QIcon(); };
    frame->lvHistory->clear();
    for (TLeafInfo* leaf : study->STFLeafInfoList) {
        // An empty entry ends the list; entries after it are not shown.
        if (!leaf)
            break;
        auto* item = new QTreeWidgetItem(frame->lvHistory);
        item->setText(0, QStringLiteral(" "));
        item->setText(1, QStringLiteral(" "));
        const QString seq = leaf->SubmInfo ? leaf->SubmInfo->SequenceNumber : QString();
        // In the jp region module 1 leaves are listed with their link in place of the ID. The
        // header is changed to fit when the first row is of this kind; the count is already 1, as
        // the row was added when it was created.
        if (region == QLatin1String("jp") && IsM1Leaf(leaf)) {
            item->setText(2, seq + QLatin1Char('-') + leaf->xlink_href);
            if (frame->lvHistory->topLevelItemCount() == 1 && DmLang)
                frame->lvHistory->headerItem()->setText(2, DmLang->GetCommonStr(QStringLiteral("ectd.sequence"))
                                                               + QLatin1Char('/')
                                                               + DmLang->GetCommonStr(QStringLiteral("ectd.link")));
        } else {
            item->setText(2, seq + QLatin1Char('/') + leaf->ID);
        }
        item->setText(3, leaf->title);
        item->setText(4, leaf->operation);
        item->setText(5, GetLeafDocumentURL(leaf));
        // The lifecycle status doubles as the image number. A new leaf that is current gets -1,
        // for which the icon function returns an empty icon. A deleted leaf has no computed
        // status, so the text is "N/A".
        int image = lcsDeleteLeaf;
        if (leaf->operation != QLatin1String("delete")) {
            const quint8 status = GetLeafLifecycleStatus(leaf);
            item->setText(6, GetLifecycleStatusStr(status));
            image = leaf->operation == QLatin1String("new") && status == lcsCurrent ? -1 : status;
        } else {
            item->setText(6, QStringLiteral("N/A"));
        }
        item->setIcon(0, icon(image));
        item->setIcon(1, icon(TFrameStudy::lvHistoryGetSubItemImage(1)));
        // The pointer is stored as a number, 0 when no record was found. The row does not own the
        // record, so the study's submissions must outlive the list.
        item->setData(0, TFrameStudy::RecordRole, QVariant::fromValue<quintptr>(quintptr(recordOf(leaf))));
    }
}

// Counts from 1, while the control counts from 0: page index 4 gives 5. The result 0 means that
// the active tab holds no PDF frame or that no tab is open.
int TFrmMain::GetCurrentPageNum()
{
    if (pcContent->count() == 0 || pcContent->ActivePageIndex() < 0)
        return 0;
    int result = 0;
    for (TFramePDF* f : FindChildrenOf<TFramePDF>(pcContent->ActivePage()))
        result = f->FoxitPDFSDK1->CurPage() + 1;
    return result;
}

// ---------------------------------------------------------------- which tab shows a document

int TFrmMain::GetOpenedPageIndex(const QString& fileName)
{
    // Finds the first tab whose document has this path. Slashes, outer blanks and case do not
    // matter: "C:\A\x.pdf" finds a tab showing "c:/a/X.pdf". Study tabs have no path and are
    // passed over, and an empty name gives -1 before any comparison.
    const QString wanted = NormalPath(fileName);
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < OpenedItemNodeInfoList.size(); ++i) {
        PItemNodeInfo r = OpenedItemNodeInfoList[i];
        if (!r)
            continue;
        QString path;
        if (r->NodeType == ntLeaf && r->LeafInfo)
            path = r->LeafInfo->url;
        else if (r->NodeType == ntPhysicsFile && r->PhysicsFileInfo)
            path = r->PhysicsFileInfo->LongFileName;
        else if (r->NodeType == ntSTFLeaf && r->STFDocContentIndex != -1)
            if (TLeafInfo* l = LinkedLeaf(r))
                path = l->url;
        if (!path.isEmpty() && NormalPath(path).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Compares identity, not just the path. The types must agree, so a file opened from the folder
// view and the same file opened as a leaf count as two documents.
int TFrmMain::GetOpenedPageIndex(PItemNodeInfo rec)
{
    if (!rec)
        return -1;
    auto sameLeaf = [](const TLeafInfo* a, const TLeafInfo* b) {
        if (!a || !b)
            return false;
        // IDs take part only when both leaves have one, so a leaf without an ID can still be
        // recognised by address and sequence. The same ID and address in sequences 0001 and 0002
        // are two documents.
        if (!a->ID.trimmed().isEmpty() && !b->ID.trimmed().isEmpty())
            return a->ID == b->ID && a->url == b->url && SequenceOf(a) == SequenceOf(b);
        return a->url == b->url && SequenceOf(a) == SequenceOf(b);
    };
    for (int i = 0; i < OpenedItemNodeInfoList.size(); ++i) {
        PItemNodeInfo r = OpenedItemNodeInfoList[i];
        if (!r || r->NodeType != rec->NodeType)
            continue;
        switch (rec->NodeType) {
        case ntLeaf:
            if (sameLeaf(r->LeafInfo, rec->LeafInfo))
                return i;
            break;
        case ntPhysicsFile:
            // A blank name matches nothing. The names are compared exactly here, including case
            // and slashes.
            if (rec->PhysicsFileInfo && r->PhysicsFileInfo && !rec->PhysicsFileInfo->LongFileName.trimmed().isEmpty() &&
                r->PhysicsFileInfo->LongFileName == rec->PhysicsFileInfo->LongFileName)
                return i;
            break;
        case ntSTFCompositeSection:
            if (r->STFLeafInfo && rec->STFLeafInfo && r->STFLeafInfo->STFStudyID == rec->STFLeafInfo->STFStudyID &&
                r->STFLeafInfo->LeafID == rec->STFLeafInfo->LeafID)
                return i;
            break;
        case ntSTFLeaf:
            if (sameLeaf(LinkedLeaf(r), LinkedLeaf(rec)))
                return i;
            break;
        default:
            break;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- closing

void TFrmMain::CloseContentTab(int index)
{
    // Takes the tab apart in a fixed order: record and opener leave the lists first, then the
    // opener's files are cleaned up, then the page goes, and the record last. A change event
    // raised by removing the page thus finds lists that already match. Top line and menu are left
    // to the caller, except when the last tab goes.
    if (index < 0 || index >= pcContent->count())
        return;
    const bool online = IsHandShakeProtocol();
    PItemNodeInfo rec = nullptr;
    try {
        if (index < OpenedItemNodeInfoList.size())
            rec = OpenedItemNodeInfoList.takeAt(index);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("An error occurred when close a tab. Error msg: ") + QString::fromUtf8(e.what()));
    }
    // Has its own try block, so trouble with the record or with clearing files does not keep the
    // page below from being removed.
    try {
        if (index < OpenedDocObjList.size()) {
            QObject* obj = OpenedDocObjList.takeAt(index);
            if (auto* opener = qobject_cast<TOpenFile*>(obj)) {
                if (online)
                    opener->ClearCachedFiles(true);
                if (auto* pdf = qobject_cast<TOpenPDFFile*>(opener)) {
                    if (pdf->AFramePDF)
                        pdf->AFramePDF->CloseFoxitPDF();
                } else if (auto* web = qobject_cast<TOpenIEBrowser*>(opener)) {
                    // The folder is deleted only if it lies under the product-information folder,
                    // so a wrong path in the opener cannot take other files with it.
                    if (!web->PackageFolder.isEmpty() && web->PackageFolder.startsWith(GetPimsFolder()))
                        QDir(web->PackageFolder).removeRecursively();
                    if (online)
                        QDir().rmdir(GetPimsFolder()); // only when empty
                }
            }
            // May be null for a study tab, which delete accepts.
            delete obj;
        }
    } catch (const std::exception& e) {
        LogError(QStringLiteral("An error occurred when close a tab. Error msg: ") + QString::fromUtf8(e.what()));
    }
    // Fetched before the tab is removed, since afterwards the index names the next page. Removing
    // a tab leaves its widget alive in Qt, so it is deleted separately.
    QWidget* page = pcContent->widget(index);
    pcContent->removeTab(index);
    delete page;
    // The notes window may still point at the record, so it has to let go before the record can be
    // freed.
    NotesWindowForget(rec);
    FreeRecordIfOwned(rec);
    // The left neighbour becomes active. For tab 0 the choice is left to the tab control.
    if (index > 0)
        pcContent->SetActivePageIndex(index - 1);
    if (pcContent->count() == 0) {
        pcContent->setVisible(false);
        PnlAbout->setVisible(true);
        pnDockNotesTasks->setVisible(false);
        HideTopLine();
    }
}

void TFrmMain::CloseThisTab1Click()
{
    const int active = pcContent->ActivePageIndex();
    if (active >= 0) {
        CloseContentTab(active);
        if (pcContent->count() > 0) {
            pcContentChange();
        } else {
            PnlAbout->setVisible(true);
            HideTopLine();
        }
    }
    UpdateDocumentItems();
}

void TFrmMain::Closeothertabs1Click()
{
    const int active = pcContent->ActivePageIndex();
    if (active >= 0) {
        // Works from the right end, so the indexes still to be closed stay valid. The last of
        // these tabs is the one right after the active tab, and closing it makes the active tab
        // current again.
        for (int i = pcContent->count() - 1; i > active; --i)
            CloseContentTab(i);
        // What has to go now stands to the left, so tab 0 is closed until one is left. With five
        // tabs and tab 2 active, tabs 4 and 3 go first, then tab 0 twice, and the former tab 2
        // remains.
        while (pcContent->count() > 1)
            CloseContentTab(0);
        pcContentChange();
    }
    UpdateDocumentItems();
}

void TFrmMain::CloseAllTabs1Click()
{
    ShowStatusText(LangTextOr(QStringLiteral("msg.mainunit.closing.tabs"), QStringLiteral("Closing tabs...")));
    // From the last to the first, so closing a tab does not shift those still to come.
    for (int i = pcContent->count() - 1; i >= 0; --i)
        CloseContentTab(i);
    if (pcContent->count() == 0) {
        PnlAbout->setVisible(true);
        HideTopLine();
    }
    ShowStatusText(QString());
    UpdateDocumentItems();
}

void TFrmMain::pcContentTabImageClick(int TabIndex)
{
    if (TabIndex < 0)
        return;
    CloseContentTab(TabIndex);
    if (pcContent->count() > 0) {
        // The tab left active: top line, Document menu and notes dock follow it.
        pcContentChange();
    } else {
        HideTopLine();
        pnDockNotesTasks->setVisible(false);
        PnlAbout->setVisible(true);
    }
    UpdateDocumentItems();
}

// ---------------------------------------------------------------- switching

void TFrmMain::pcContentChange()
{
    // Brings everything that depends on the active tab up to date. Code that activates a tab by
    // itself calls this afterwards, as most of the functions here do. An exception is logged and
    // leaves the later steps undone, but the tab stays usable.
    try {
        const int active = pcContent->ActivePageIndex();
        if (active < 0)
            return;
        // Gives null when the list has no entry for the tab. The code below tests for it, and the
        // history buttons are then hidden.
        PItemNodeInfo rec = OpenedItemNodeInfoList.value(active, nullptr);
        // Files and studies have no leaf to hang notes on. The dock is hidden for them, unless a
        // NeeS application or sequence is open, where plain files are the documents.
        if (rec && (rec->NodeType == ntSTFCompositeSection || rec->NodeType == ntPhysicsFile)) {
            pnDockNotesTasks->setVisible(false);
            const TBackboneInfoManager* bm = DmParse ? DmParse->BackboneInfoManager.get() : nullptr;
            if (bm && (bm->BackboneType == btNeeSApp || bm->BackboneType == btNeeSSubm))
                ShowNotesTasksDock(rec);
        } else if (rec) {
            ShowNotesTasksDock(rec);
        }
        // the notes-and-tasks window follows the active document
        if (rec)
            PointNotesWindowAt(rec);
        if (rec
            && (rec->NodeType == ntSTFCompositeSection || rec->NodeType == ntPhysicsFile || rec->NodeType == ntLeaf
                || rec->NodeType == ntSTFLeaf))
            SetTopLineInfo(rec);
        // The revisions window, when showing, follows the active document.
        if (rec && (rec->NodeType == ntLeaf || rec->NodeType == ntPhysicsFile || rec->NodeType == ntSTFLeaf)) {
            if (RevisionsShowing()) {
                if (rec->NodeType == ntLeaf && rec->LeafInfo) {
                    // The tree is handed over before the list is filled, so the window works with
                    // the tree of this document and not with that of the previous one.
                    FrmSubmissionHistory->myVSTTree = rec->BelongTovstTree;
                    const QList<TLeafInfo*> versions = GetLifecycleLeafList(rec->LeafInfo);
                    ShowLifecycleListToLV(&versions, rec);
                } else if (rec->NodeType == ntSTFLeaf && rec->STFLeafInfo && rec->STFDocContentIndex >= 0
                           && rec->STFDocContentIndex < rec->STFLeafInfo->STFDocContentList.size()) {
                    // Study documents are linked to a leaf, and the versions are those of that
                    // leaf. The content entry at the record's index goes along; the condition
                    // above keeps that index inside the list.
                    if (TLeafInfo* linked = LinkedLeaf(rec)) {
                        FrmSubmissionHistory->myVSTTree = rec->BelongTovstTree;
                        const QList<TLeafInfo*> versions = GetLifecycleLeafList(linked);
                        ShowLifecycleListSTFToLV(&versions,
                                                 rec->STFLeafInfo->STFDocContentList.at(rec->STFDocContentIndex));
                    }
                }
            }
            ShowStatusText(QString());
        }
        // History buttons belong to the setting "0", where links open in the same tab. With
        // another setting they stay hidden.
        if (m_configItem->OpenDocInWhichTab != QLatin1String("0")) {
            pcContent->SetBackButtonVisible(false);
            pcContent->SetForwardButtonVisible(false);
            if (miBack)
                miBack->setVisible(false);
            if (miForward)
                miForward->setVisible(false);
        } else {
            pcContent->SetBackButtonVisible(rec && rec->ShowBackButton);
            pcContent->SetForwardButtonVisible(rec && rec->ShowForwardButton);
            // The menu items copy the visibility of the tab strip's buttons, so both offer the
            // same steps.
            if (miBack)
                miBack->setVisible(pcContent->BackButtonVisible());
            if (miForward)
                miForward->setVisible(pcContent->ForwardButtonVisible());
        }
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("pcContentChange exception: ") + QString::fromUtf8(e.what()));
    }
}

void TFrmMain::DocumentItemClick(int Tag)
{
    if (Tag < 0 || Tag >= pcContent->count())
        return;
    pcContent->SetActivePageIndex(Tag);
    pcContentChange();
    // Switching a tab does not rebuild the menu, so the check marks are set again from the tab
    // index kept in each item's data. Items without a check mark, such as the one that closes the
    // tabs, are skipped.
    for (QAction* a : DocumentD1->actions())
        if (a->isCheckable())
            a->setChecked(a->data().toInt() == pcContent->ActivePageIndex());
}

// ---------------------------------------------------------------- back and forward

namespace {

// A file shown in the top line is marked as unreferenced unless it is a
// backbone file or belongs to a NeeS application.
bool IsOrphanedTopLineFile(TFrmMain* m, const QString& path)
{
    if (path.toLower().endsWith(QLatin1String("index.xml")))
        return false;
    const TDmParse* p = m->Parser();
    if (p && p->BackboneInfoManager
        && (p->BackboneInfoManager->BackboneType == btNeeSApp || p->BackboneInfoManager->BackboneType == btNeeSSubm))
        return false;
    return true;
}

// The tab shows another document after a history step.
void UpdateTabToDocument(TFrmMain* m, const QString& path, const QString& lookupPath, bool showBack, bool showForward)
{
    const int active = m->pcContent->ActivePageIndex();
    if (active < 0 || active >= m->OpenedItemNodeInfoList.size())
        return;
    PItemNodeInfo old = m->OpenedItemNodeInfoList[active];
    TTabSheet* sheet = m->pcContent->Pages(active);
    // Puts another record in the tab's place. The flags are set first because pcContentChange
    // reads them. The list entry is changed before the old record is freed, and the comparison
    // protects a record that the lookup found again for the same tab.
    auto replace = [&](PItemNodeInfo rec) {
        rec->ShowBackButton = showBack;
        rec->ShowForwardButton = showForward;
        m->OpenedItemNodeInfoList[active] = rec;
        if (old != rec)
            FreeRecordIfOwned(old);
        m->pcContentChange();
    };
    // The lookup path can be a server address while path names the local copy. The record is
    // searched by the first, the file type is taken from the second.
    PItemNodeInfo rec = FindItemNodeInfoByPath(lookupPath);
    if (rec) {
        // The new record inherits node and tree from the old one, so the next and previous buttons
        // still know where in the tree they are.
        rec->BelongToNode = old ? old->BelongToNode : nullptr;
        rec->BelongTovstTree = old ? old->BelongTovstTree : nullptr;
        rec->docType = path.toLower().endsWith(QLatin1String(".pdf")) ? dtPDF : dtOTHER;
        TLeafInfo* leaf = nullptr;
        if (rec->NodeType == ntLeaf) {
            leaf = rec->LeafInfo;
        } else if (rec->NodeType == ntStudyLeaf || rec->NodeType == ntSTFLeaf) {
            leaf = rec->STFDocContentIndex == -1 ? nullptr : GetNodeDataLeaf(rec);
            if (!leaf || leaf->operation == QLatin1String("delete"))
                return;
        } else if (rec->NodeType == ntPhysicsFile && rec->PhysicsFileInfo) {
            sheet->SetCaption(FileNameOf(rec->PhysicsFileInfo->LongFileName));
            sheet->SetImageIndex(GetImageIndex(rec->PhysicsFileInfo->LongFileName));
            sheet->SetTag(0);
            m->SetTopLineFileInfo(rec->PhysicsFileInfo->LongFileName,
                                  IsOrphanedTopLineFile(m, rec->PhysicsFileInfo->LongFileName));
            // UpdateDocumentItems prefers this text over the record's own title, and the tab hint
            // stays empty while it is set. It must not survive from an earlier link.
            rec->NotLeafInfo.clear();
            replace(rec);
            return;
        }
        if (!leaf)
            return;
        sheet->SetCaption(leaf->title);
        sheet->SetImageIndex(2);
        const quint8 status = GetLeafLifecycleStatus(leaf);
        sheet->SetTag(leaf->operation == QLatin1String("new") && status == lcsCurrent ? 0 : status);
        rec->NotLeafInfo.clear();
        replace(rec);
        return;
    }
    // No tree record belongs to the document, so the tab gets the bare file name and a record of
    // its own, which is freed with the tab.
    sheet->SetCaption(FileNameOf(path));
    sheet->SetImageIndex(GetImageIndex(path));
    sheet->SetTag(0);
    const QString shown = m->IsHandShakeProtocol() ? lookupPath : path;
    m->SetTopLineFileInfo(shown, IsOrphanedTopLineFile(m, shown));
    PItemNodeInfo made = NewLinkRecord(path, lookupPath);
    made->BelongToNode = old ? old->BelongToNode : nullptr;
    made->BelongTovstTree = old ? old->BelongTovstTree : nullptr;
    replace(made);
}

// Shows a history entry in the tab's control: another document is read on a
// worker and goes to the entry's page once shown.
void OpenHistoryEntry(TPdfControl* ctl, const TOpenedPDF& entry)
{
    // Copied because the worker's answer comes later, when the caller has already destroyed the
    // entry.
    const int page = entry.PageIndex;
    // A control that is still loading has to be closed and opened again even for the same file, as
    // its current page means nothing yet. Otherwise a jump inside the shown document is enough.
    if (entry.FileName != ctl->FilePath() || ctl->IsLoading()) {
        ctl->CloseFile();
        ctl->OpenFileAsync(entry.FileName, QString(), [ctl, page](bool opened) {
            if (opened && ctl->CurPage() != page)
                ctl->GoToPage(page);
        });
    } else if (ctl->CurPage() != page) {
        ctl->GoToPage(page);
    }
}

} // namespace

void TFrmMain::pcContentBackButtonClick(TKOLTPageControl*, int TabIndex)
{
    if (TabIndex == -1)
        return;
    TOpenFile* opener = OpenerOfTab(TabIndex);
    if (auto* web = qobject_cast<TOpenIEBrowser*>(opener)) {
        try {
            // Tells BrowserTabBeforeNavigate that the step comes from a button, so it lets the
            // page load in place. That function clears the flag again.
            NavigateFromButton = true;
            web->AFrameIEBrowser->WebBrowser->GoBack();
        } catch (const std::exception& e) {
            LogDebug(QStringLiteral("Error message: ") + QString::fromUtf8(e.what()));
        }
        return;
    }
    auto* pdf = qobject_cast<TOpenPDFFile*>(opener);
    if (!pdf || !pdf->AFramePDF)
        return;
    TFramePDF* frame = pdf->AFramePDF;
    TPdfControl* ctl = frame->FoxitPDFSDK1;
    // The frame's own list decides and not the visibility of the button, since the menu item leads
    // here too.
    if (frame->SavedBackPDFCount() == 0)
        return;
    try {
        // A document still being read has no place to come back to.
        if (!ctl->IsLoading())
            frame->PushSavedForwardPDF(new TOpenedPDF(ctl->FilePath(), ctl->CurPage()));
        // The control keeps a history of its own. It is stepped along with the frame's lists, so
        // that both stand at the same place.
        if (ctl->ExistBackwardStack())
            ctl->GoBackwardStack();
        // The popped entry belongs to this function and is freed at its end. Example: a link led
        // from A, page index 3, to B. Going back puts B on the forward list, takes A with 3 and
        // opens A there; the back button stays visible if older entries remain.
        std::unique_ptr<TOpenedPDF> entry(frame->PopSaveBackPDF());
        OpenHistoryEntry(ctl, *entry);
        if (pcContent->ActivePageIndex() >= 0)
            UpdateTabToDocument(this, entry->FileName, entry->FileName, frame->SavedBackPDFCount() > 0, true);
    } catch (...) {
    }
}

void TFrmMain::pcContentForwardButtonClick(TKOLTPageControl*, int TabIndex)
{
    if (TabIndex == -1)
        return;
    TOpenFile* opener = OpenerOfTab(TabIndex);
    if (auto* web = qobject_cast<TOpenIEBrowser*>(opener)) {
        try {
            NavigateFromButton = true;
            web->AFrameIEBrowser->WebBrowser->GoForward();
        } catch (...) {
        }
        return;
    }
    // Mirrors the way back with the two lists exchanged: the document shown now goes to the back
    // list, then the newest forward entry is opened. Forward stays visible while that list has
    // entries.
    auto* pdf = qobject_cast<TOpenPDFFile*>(opener);
    if (!pdf || !pdf->AFramePDF)
        return;
    TFramePDF* frame = pdf->AFramePDF;
    TPdfControl* ctl = frame->FoxitPDFSDK1;
    if (frame->SavedForwardPDFCount() == 0)
        return;
    try {
        if (!ctl->IsLoading())
            frame->PushSavedBackPDF(new TOpenedPDF(ctl->FilePath(), ctl->CurPage()));
        if (ctl->ExistForwardStack())
            ctl->GoForwardStack();
        std::unique_ptr<TOpenedPDF> entry(frame->PopSaveForwardPDF());
        OpenHistoryEntry(ctl, *entry);
        QString lookup = entry->FileName;
        if (IsHandShakeProtocol() && m_handshakeMsg && m_handshakeMsg->FnGetDocument) {
            TFnGetDocument* fn = m_handshakeMsg->FnGetDocument;
            if (!fn->CallbackParamList.IsEmpty()) {
                const QString name = fn->CallbackParamList[0];
                QString url = fn->CallbackFnURL;
                // Online, the record is looked up by its server address, so the address is built
                // from the template. With the parameter name "path", "path={1}" becomes
                // "path=0001/m1/a.pdf". Without parameters the file name is used as it is.
                url.replace(name + QStringLiteral("={1}"), name + u'=' + GetRelativePathFromURL(entry->FileName),
                            Qt::CaseInsensitive);
                lookup = url;
            }
        }
        if (pcContent->ActivePageIndex() >= 0)
            UpdateTabToDocument(this, entry->FileName, lookup, true, frame->SavedForwardPDFCount() > 0);
    } catch (...) {
    }
}

void TFrmMain::miBackClick()
{
    pcContentBackButtonClick(pcContent, pcContent->ActivePageIndex());
}

void TFrmMain::miForwardClick()
{
    pcContentForwardButtonClick(pcContent, pcContent->ActivePageIndex());
}

// ---------------------------------------------------------------- PDF links

QString TFrmMain::GetMappedUrl(const QString& path)
{
    // Anything that prevents a mapping, such as an empty path, working offline or a template
    // without parameters, returns the path unchanged. Callers can use the result without a test.
    if (!IsHandShakeProtocol() || path.isEmpty() || !m_handshakeMsg || !m_handshakeMsg->FnGetDocument)
        return path;
    TFnGetDocument* fn = m_handshakeMsg->FnGetDocument;
    if (fn->CallbackParamList.IsEmpty())
        return path;
    return FillDocumentTemplate(fn->CallbackFnURL, fn->CallbackParamList[0], path);
}

bool TFrmMain::IsServerLinkTarget(const QString& target) const
{
    // A web address a link names is no document of the portal's cache, nor
    // is a path that gives no relative path inside the application.
    if (!IsHandShakeProtocol() || !m_handshakeMsg || !m_handshakeMsg->FnGetDocument || IsServerDocumentName(target) ||
        target.startsWith(QLatin1String("http"), Qt::CaseInsensitive) || !IsSequenceSelected(target))
        return false;
    // A colon marks a drive letter or a scheme, and an absolute path leaves the application, so
    // neither counts as a relative path. "0001/m1/a.pdf" passes, "C:/x/a.pdf" does not.
    const QString relative = GetRelativePathFromURL(target).replace(u'\\', u'/');
    return !relative.isEmpty() && !QDir::isAbsolutePath(relative) && !relative.contains(u':');
}

bool TFrmMain::IsLinkTargetAllowed(const QString& target, const QString& sourceFile)
{
    // A portal document is fetched by its relative path into the documents cache.
    if (IsServerDocumentName(target) || IsServerLinkTarget(target))
        return true;
    // Local targets have to lie inside the folders of the open application. The same roots apply
    // to opening from the trees, so a link reaches no further than a click there.
    TDocumentRoots roots = DocumentRoots();
    // A document shown without an open application: its own sequence's siblings.
    if (roots.Folders.isEmpty())
        roots.Folders = LinkRootsOfDocument(sourceFile);
    if (IsPathInsideFolder(target, roots))
        return true;
    LogWarn(QStringLiteral("A link leading outside the application was not followed: ") + ResolvedPath(target));
    Warn(FormatPercentS(LangTextOr(QStringLiteral("msg.mainunit.link.outside.application"),
                                   QStringLiteral("The link leads outside the application folder and was not followed: %s")),
                        {target}));
    // The links window must not close when its link was not followed, so the user can choose
    // another.
    if (FrmPDFLinks && FrmPDFLinks->isVisible())
        FrmPDFLinks->CanClose = false;
    return false;
}

QString TFrmMain::GetReplaceOrDeleteLinkURL(const QString& target, bool& cancel)
{
    // Returns the path to open, which is the key itself for a current document. Cancel set or an
    // empty result means that nothing is to be opened, and both callers test for the two. The user
    // may be asked a question on the way.
    cancel = false;
    const bool online = IsHandShakeProtocol() && m_handshakeMsg && m_handshakeMsg->FnGetDocument;
    // Online, records are found by server address, so the target is cut to its relative path and
    // mapped. The result can therefore differ in form from the target even when the document is
    // the same.
    const QString key = online ? GetMappedUrl(GetRelativePathFromURL(target)) : target;
    QString result = key;
    if (PItemNodeInfo rec = FindItemNodeInfoByPath(key)) {
        if (rec->NodeType == ntSTFLeaf && rec->STFDocContentIndex == -1)
            return QString();
        TLeafInfo* leaf = rec->NodeType == ntLeaf ? rec->LeafInfo : rec->NodeType == ntSTFLeaf ? LinkedLeaf(rec) : nullptr;
        if (leaf) {
            const int status = GetLeafLifecycleStatus(leaf);
            // Keeps three answers apart: a box closed without a choice is not the same as No, and
            // the decision gets to see the difference.
            const auto ask = [](const QString& questionKey) {
                const int r = MainMessageDlg(LangTextOr(questionKey, questionKey), mtConfirmation,
                                             TMsgDlgButtons{mbYes, mbNo});
                return r == mrYes ? TLinkAnswer::Yes : r == mrNo ? TLinkAnswer::No : TLinkAnswer::Closed;
            };
            const auto newest = [leaf] {
                const QList<TLeafInfo*> versions = GetLifecycleLeafList(leaf);
                // Searched from the end, so the last replacing version in the list is taken. The
                // empty string means that there is none.
                for (int i = versions.size() - 1; i >= 0; --i)
                    if (versions[i] && versions[i]->operation.toLower() == QLatin1String("replace"))
                        return versions[i]->url;
                return QString();
            };
            // The question and the search are passed as functions, so the decision can use them
            // when the status calls for it.
            const TReplaceOrDeleteResult r = DecideReplacedOrDeleted(key, status, ask, newest);
            result = r.Path;
            cancel = r.Cancel;
        }
    }
    if (FrmPDFLinks && FrmPDFLinks->isVisible())
        FrmPDFLinks->CanClose = !cancel;
    return result;
}

namespace {

// After a link: the linked document's node becomes the selected one of the
// tree its tab belongs to (else of the tree on the left page).
void SelectLinkTargetNode(TFrmMain& frm, const QString& target)
{
    const PItemNodeInfo rec = FindItemNodeInfoByPath(target);
    const TLeafInfo* leaf = !rec ? nullptr
                          : rec->NodeType == ntLeaf ? rec->LeafInfo
                          : rec->NodeType == ntSTFLeaf ? LinkedLeaf(rec) : nullptr;
    if (!leaf)
        return;
    const PItemNodeInfo active = frm.OpenedItemNodeInfoList.value(frm.pcContent->ActivePageIndex(), nullptr);
    // The tree of the active tab comes first, so the selection moves where the user opened the
    // document. A tab without a tree uses the one on the left page.
    TVirtualStringTree* tree = active && active->BelongTovstTree ? active->BelongTovstTree : frm.GetActiveNavigationTree();
    const TDmParse* p = frm.Parser();
    if (const PVirtualNode n = FocusLeafNode(tree, leaf, p && p->ApplicationInfo ? p->ApplicationInfo->Region : QString()))
        tree->ScrollIntoView(n);
}

} // namespace

void TFrmMain::onFoxitHyperLink(TPdfControl* ASender, const QString& linktype, const QString& linkdata, int destPage,
                                bool& cancel)
{
    // Other link types return with cancel untouched, so the control deals with them itself.
    const QString type = linktype.toLower();
    if (type != QLatin1String("gotor") && type != QLatin1String("gotoe") && type != QLatin1String("launch"))
        return;
    const QString source = ASender ? ASender->FilePath() : QString();
    QString target = LinkTargetPath(type, linkdata, source);
    // The path as the link names it is kept beside target, which may change below. A difference
    // later shows that another document took its place, and the notes dock is looked up by this
    // path.
    const QString linkPath = target;
    // Set before the first check: from here on the control must not follow the link itself,
    // whether the document is opened or refused.
    cancel = true;
    if (target.trimmed().isEmpty() || !IsLinkTargetAllowed(target, source))
        return;

    // Replaced and deleted documents.
    bool cancelled = false;
    const QString replaced = GetReplaceOrDeleteLinkURL(target, cancelled);
    if (cancelled || replaced.trimmed().isEmpty())
        return;
    // The relative paths are compared, because the answer can be a server address of the very same
    // document. The target is changed just when the document is really another one.
    if (GetRelativePathFromURL(replaced) != GetRelativePathFromURL(target))
        target = replaced;

    if (type == QLatin1String("launch")) {
        // Opened only as a document, never run: a PDF in the viewer program, another
        // document on the desktop; a portal document by its server address.
        const QString relative = GetRelativePathFromURL(target);
        OpenFileInNewWindow(*this, IsServerLinkTarget(target) ? LinkServerAddress(relative) : target, relative);
        return;
    }

    int page = destPage;
    if (target != linkPath)
        page = -1; // a replacing document opens at its start
    // Kept in a member, since with the setting "1" the jump happens after another tab has been
    // activated.
    jumpToPDFPageIndex = page;
    // The setting chooses the way: "0" replaces the document in this tab, "1" uses a tab of its
    // own, "2" a new window, "3" and "4" open it outside the program.
    const QString setting = m_configItem->OpenDocInWhichTab;
    // Online, a document of the portal: fetched into the documents cache for
    // a tab, handed on by its server address otherwise.
    const bool server = IsServerLinkTarget(target);
    const QString relativePath = server ? GetRelativePathFromURL(target) : QString();
    const QString address = server ? LinkServerAddress(relativePath) : QString();
    const auto notOpened = [this](const QString& message) {
        Warn(message);
        QApplication::processEvents();
        if (FrmPDFLinks && FrmPDFLinks->isVisible())
            FrmPDFLinks->CanClose = false;
    };
    // Tabs need a file on disk, so the document is fetched first. The other settings pass on the
    // server address and need no copy.
    if (server && (setting == QLatin1String("0") || setting == QLatin1String("1"))) {
        TLocalCopy copy = GetLinkLocalCopyPath(target, address, relativePath, CurrentLocalCopyContext(true));
        if (copy.Refused)
            LogError(QStringLiteral("Refused to place a document outside the documents cache: ") +
                     EscapeForLog(relativePath));
        else if (!DownloadFile(address, copy.LocalPath, &copy.Outcome))
            LogFailedDownload(address, copy.Outcome);
        // The file is tested instead of the download result, which covers a refused place, a
        // failed transfer and an empty path in one go.
        if (copy.LocalPath.isEmpty() || !QFileInfo(copy.LocalPath).isFile()) {
            notOpened(CannotOpenDocumentMessage(address, copy));
            return;
        }
        // From here on target is the local copy, and the tab search and the record lookup work
        // with that path.
        target = copy.LocalPath;
    } else if (!server && !QFileInfo(target).isFile()) {
        notOpened(GetCannotOpenFileMessage(target));
        return;
    }
    if (setting == QLatin1String("0") || setting == QLatin1String("1"))
        UpdateNotesDockForPath(linkPath);
    if (setting == QLatin1String("0")) {
        const int active = pcContent->ActivePageIndex();
        auto* pdf = qobject_cast<TOpenPDFFile*>(OpenerOfTab(active));
        // The document is replaced in the active tab, so the link must come from the control shown
        // there. A link from another control ends here.
        if (!pdf || !pdf->AFramePDF || pdf->AFramePDF->FoxitPDFSDK1 != ASender)
            return;
        // Path and page are read before CloseFile, because the control has neither afterwards.
        // This entry is what the back button returns to.
        pdf->AFramePDF->PushSavedBackPDF(new TOpenedPDF(ASender->FilePath(), ASender->CurPage()));
        ASender->CloseFile();
        // Read on a worker; the page asked for and the blue boxes follow once it is shown.
        const int jump = jumpToPDFPageIndex;
        // The member is cleared at once and the worker's callback keeps its own copy, so a later
        // link cannot change the page of this one.
        jumpToPDFPageIndex = -1;
        TFramePDF* frame = pdf->AFramePDF;
        ASender->OpenFileAsync(target, QString(), [ASender, frame, jump](bool opened) {
            if (!opened)
                return;
            if (jump >= 0)
                ASender->GoToPage(jump);
            frame->ShowBlueBoxByPage(ASender->CurPage());
        });
        UpdateTabToDocument(this, target, target, true, ASender->ExistForwardStack());
        UpdateDocumentItems();
        SelectLinkTargetNode(*this, target);
    } else if (setting == QLatin1String("1")) {
        // A document that already has a tab is brought forward. A jump is made just for a page
        // number of 0 or more, so a link without one leaves the reader's place alone.
        const int index = GetOpenedPageIndex(target);
        if (index >= 0) {
            try {
                pcContent->SetActivePageIndex(index);
                pcContentChange();
                if (target.endsWith(QLatin1String(".pdf")) && jumpToPDFPageIndex >= 0)
                    if (auto* pdf = qobject_cast<TOpenPDFFile*>(OpenerOfTab(index)))
                        pdf->AFramePDF->FoxitPDFSDK1->GoToPage(jumpToPDFPageIndex);
            } catch (...) {
            }
            SelectLinkTargetNode(*this, target);
            return;
        }
        PItemNodeInfo active = OpenedItemNodeInfoList.value(pcContent->ActivePageIndex(), nullptr);
        if (PItemNodeInfo found = FindItemNodeInfoByPath(target)) {
            // The record comes from a tree, so the tab must not delete it. Its tree is set to that
            // of the tab with the link, or to the one on the left page when no tab is active.
            found->NeedFreeManually = false;
            found->BelongTovstTree = active ? active->BelongTovstTree : GetActiveNavigationTree();
            OpenDocFile(found, true);
            SelectLinkTargetNode(*this, target);
        } else {
            // The record carries two paths: the one the link names as its file, and the resolved
            // target as its menu text. The name on the tab is taken from the target.
            PItemNodeInfo rec = NewLinkRecord(linkPath, target);
            rec->PhysicsFileInfo->FileName = FileNameOf(target);
            OpenDocFile(rec, true);
            if (!OpenedItemNodeInfoList.contains(rec)) {
                NotesWindowForget(rec);
                FreeRecordIfOwned(rec);
            }
        }
    } else if (setting == QLatin1String("2")) {
        // A portal document is handed on by its address, a local one by its path.
        OpenFileInNewWindow(*this, server ? address : target, QString());
    } else if (setting == QLatin1String("3")) {
        OpenFileExternally(*this, server ? address : target, false, relativePath);
    } else if (setting == QLatin1String("4")) {
        OpenFileExternally(*this, server ? address : target, true, relativePath);
    }
}

void TFrmMain::UpdateNotesDockForPath(const QString& path)
{
    PItemNodeInfo rec = FindItemNodeInfoByPath(path);
    // No tree record means no notes to show. The timer is stopped as well, so it cannot fill the
    // cleared window again for the previous document.
    if (!rec) {
        pnDockNotesTasks->setVisible(false);
        TimerRefreshNotes->stop();
        if (FrmFlowNotesTasks && FrmFlowNotesTasks->isVisible())
            FrmFlowNotesTasks->ClearAllElements();
        return;
    }
    // Set before PointNotesWindowAt is called, which chooses between the PDF and the other display
    // by this type.
    rec->docType = path.toLower().endsWith(QLatin1String(".pdf")) ? dtPDF : dtOTHER;
    if (rec->NodeType == ntSTFCompositeSection || rec->NodeType == ntPhysicsFile) {
        pnDockNotesTasks->setVisible(false);
        const TBackboneInfoManager* bm = DmParse ? DmParse->BackboneInfoManager.get() : nullptr;
        if (bm && (bm->BackboneType == btNeeSApp || bm->BackboneType == btNeeSSubm))
            ShowNotesTasksDock(rec);
    } else {
        ShowNotesTasksDock(rec);
    }
    PointNotesWindowAt(rec);
}

void TFrmMain::PointNotesWindowAt(PItemNodeInfo rec)
{
    // Stopped first, so a refresh that is due does not run with the old record while the fields
    // change. It starts again at the end and stays off when the window is hidden.
    TimerRefreshNotes->stop();
    if (!FrmFlowNotesTasks || !FrmFlowNotesTasks->isVisible())
        return;
    FrmFlowNotesTasks->preHandle = 0;
    FrmFlowNotesTasks->prePageNum = 0;
    FrmFlowNotesTasks->ItemNodeInfo = rec;
    const bool notes = FrmFlowNotesTasks->pcNotesAndTasks->currentIndex() == 0;
    const bool pdf = rec->docType == dtPDF;
    // Two choices give four displays: the first page of the window shows notes, another one tasks,
    // and a document that is not a PDF gets the form without a document. A text file on the first
    // page gives swNoteWithoutDoc.
    FrmFlowNotesTasks->ShowNoteOrTask = notes ? (pdf ? swNote : swNoteWithoutDoc) : (pdf ? swTask : swTaskWithoutDoc);
    FrmFlowNotesTasks->ClearAllElements();
    TimerRefreshNotes->start();
}

void TFrmMain::PDFLinks1Click()
{
    const int active = pcContent->ActivePageIndex();
    if (active < 0 || !FrmPDFLinks)
        return;
    auto* pdf = qobject_cast<TOpenPDFFile*>(OpenerOfTab(active));
    TPdfControl* control = pdf && pdf->AFramePDF ? pdf->AFramePDF->FoxitPDFSDK1 : nullptr;
    // Text, image, browser and study tabs have no PDF control, so the user gets a message in place
    // of an empty window.
    if (!control) {
        MainMessageDlg(QStringLiteral("There is no hyperlink in this document."),
                       QStringLiteral("Information"), mtInformation, TMsgDlgButtons{mbOK}, false);
        return;
    }
    FrmPDFLinks->ApplicationInfo = LblTop01 ? LblTop01->text() : QString();
    FrmPDFLinks->SubmissionDate = LblTop02 ? LblTop02->text() : QString();
    FrmPDFLinks->LeafTitle = LblTop03 ? LblTop03->text() : QString();
    FrmPDFLinks->LeafUrl = control->FilePath();
    FrmPDFLinks->Online = IsHandShakeProtocol();
    // The links are collected before the window opens, since exec returns only when it is closed.
    FrmPDFLinks->GatherLinks(control);
    FrmPDFLinks->exec();
}

bool TFrmMain::GetActiveDocStart(PVirtualNode& start, TVirtualStringTree*& tree)
{
    // Both results are null until the end, so a false return leaves no half-filled start.
    start = nullptr;
    tree = nullptr;
    const int active = pcContent->ActivePageIndex();
    if (pcContent->count() == 0 || active < 0)
        return false;
    PItemNodeInfo rec = OpenedItemNodeInfoList.value(active, nullptr);
    if (!rec)
        return false;
    // The node last jumped to has priority, so repeated clicks go on from there. Without one the
    // walk begins at the node the active document was opened from.
    if (!JumpToNode)
        JumpToNode = rec->BelongToNode;
    if (!JumpToNode)
        return false;
    if (rec->NodeType == ntLeaf || rec->NodeType == ntSTFLeaf) {
        tree = rec->BelongTovstTree;
    } else if (rec->NodeType == ntPhysicsFile) {
        const TDmParse* p = Parser();
        const bool appOrSeq = p && p->BackboneInfoManager &&
                              (p->BackboneInfoManager->BackboneType == btApplication ||
                               p->BackboneInfoManager->BackboneType == btSubmission);
        // Files are walked in the folder tree when an application or a sequence is open, else in
        // the NeeS cumulative tree. The tree noted in the record is not used for them.
        tree = appOrSeq ? (VSTFolder ? VSTFolder->Tree() : nullptr)
                        : (vstNeESCumulativeView ? vstNeESCumulativeView->Tree() : nullptr);
    }
    if (!tree)
        return false;
    start = JumpToNode;
    return true;
}

PItemNodeInfo TFrmMain::GetNextItemNodeInfo(PVirtualNode start, TVirtualStringTree* tree)
{
    if (!tree || !start)
        return nullptr;
    try {
        // One step moves one node, so this bound ends the walk even if the order of the nodes
        // should change under it.
        const int limit = tree->TotalCount() + 1;
        PVirtualNode n = start;
        for (int step = 0; step < limit; ++step) {
            n = tree->GetNext(n);
            if (!n)
                break;
            TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(n);
            // Nodes without data and hidden ones are passed over, so the walk stops at documents
            // the user can see in the tree.
            if (!r || !tree->IsVisible(n))
                continue;
            if (r->NodeType == ntLeaf || r->NodeType == ntPhysicsFile || r->NodeType == ntSTFLeaf) {
                // The found node takes over the focus and the selection, and the record learns its
                // node and tree. JumpToNode is moved too, so the next click starts from here.
                tree->ClearSelection();
                tree->SetFocusedNode(n);
                tree->SetSelected(n, true);
                JumpToNode = n;
                r->BelongToNode = n;
                r->BelongTovstTree = tree;
                tree->ScrollIntoView(n);
                return r;
            }
            if (r->NodeType == ntSTFCompositeSection && !tree->Expanded(n)) {
                // Loads the study's documents; the walk goes on inside it.
                tree->BeginUpdate();
                tree->FullExpand(n);
                tree->EndUpdate();
            }
        }
    } catch (const std::exception& e) {
        LogError(QStringLiteral("GetNextItemNodeInfo() error: ") + QString::fromUtf8(e.what()));
    }
    return nullptr;
}

PItemNodeInfo TFrmMain::GetNextDocNodeInfo()
{
    PVirtualNode start = nullptr;
    TVirtualStringTree* tree = nullptr;
    if (!GetActiveDocStart(start, tree))
        return nullptr;
    return GetNextItemNodeInfo(start, tree);
}

PItemNodeInfo TFrmMain::GetActiveDocNodeInfo()
{
    PVirtualNode start = nullptr;
    TVirtualStringTree* tree = nullptr;
    if (!GetActiveDocStart(start, tree))
        return nullptr;
    // Looks backwards from the start for the document before it, which tbtnDocPreClick then opens.
    // JumpToNode is passed along as the place the search works with.
    return FindPreviousDocumentNode(start, tree, JumpToNode);
}

void TFrmMain::tbtnDocNextClick()
{
    // Opening can run waiting events, and a second click in between would start another walk. The
    // buttons come back after the try block, so after an error too.
    SetDocNavigationEnabled(false);
    PItemNodeInfo rec = nullptr;
    try {
        rec = GetNextDocNodeInfo();
        if (rec)
            OpenOrActivateDocument(rec);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("tbtnDocNextClick() error: ") + QString::fromUtf8(e.what()));
    }
    SetDocNavigationEnabled(true);
    // Done last, because activating a tab may have shown the history buttons again.
    pcContent->SetBackButtonVisible(false);
    pcContent->SetForwardButtonVisible(false);
}

void TFrmMain::tbtnDocPreClick()
{
    SetDocNavigationEnabled(false);
    try {
        if (PItemNodeInfo rec = GetActiveDocNodeInfo())
            OpenOrActivateDocument(rec);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("tbtnDocPreClick() error: ") + QString::fromUtf8(e.what()));
    }
    SetDocNavigationEnabled(true);
    pcContent->SetBackButtonVisible(false);
    pcContent->SetForwardButtonVisible(false);
}

// ---------------------------------------------------------------- browser links

void TFrmMain::BrowserTabBeforeNavigate(TBrowserView* browser, const QString& target, bool* cancel)
{
    if (target.startsWith(QLatin1String("javascript:")))
        return; // nothing runs: the view ignores it
    // A target with an anchor and a step made by the history buttons load in the same view. The
    // flag is used up here, so it holds for one navigation.
    if (target.contains(u'#') || NavigateFromButton) {
        NavigateFromButton = false;
        return;
    }
    NavigateFromButton = false;
    // An empty address means that the view has not shown a page yet. This is the tab's own first
    // load and must go through.
    if (browser->LocationURL().isEmpty())
        return;
    const QUrl url(target);
    const QString scheme = url.scheme().toLower();
    const bool online = IsHandShakeProtocol() && m_handshakeMsg && m_handshakeMsg->FnGetDocument;
    if (!online && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                    scheme == QLatin1String("mailto")))
        return; // the view hands web addresses to the desktop browser
    // Three forms end up as a path: a file address, a relative target, and anything else as it is.
    // From "/a/m1/index.html" the target "sub/x%20y.pdf" becomes "/a/m1/sub/x y.pdf", with the
    // escapes decoded and the page's folder in front.
    QString path = target;
    if (url.isLocalFile())
        path = url.toLocalFile();
    else if (scheme.isEmpty() && QDir::isRelativePath(target))
        path = QDir::cleanPath(QFileInfo(browser->LocationURL()).absolutePath() + u'/' + QUrl::fromPercentEncoding(target.toUtf8()));
    // A replaced or deleted document: the user decides.
    bool cancelled = false;
    const QString decided = GetReplaceOrDeleteLinkURL(path, cancelled);
    if (cancelled || decided.trimmed().isEmpty()) {
        *cancel = true;
        return;
    }
    // As with PDF links, a mere difference in form does not count as another document.
    if (GetRelativePathFromURL(decided) != GetRelativePathFromURL(path))
        path = decided;
    // The document is opened in a tab of its own, so the view's navigation is cancelled first.
    // Online the file need not exist here, as it is fetched on opening.
    if (online || QFileInfo(path).isFile()) {
        *cancel = true;
        const int index = GetOpenedPageIndex(path);
        if (index >= 0) {
            pcContent->SetActivePageIndex(index);
            pcContentChange();
            UpdateDocumentItems();
            return;
        }
        PItemNodeInfo active = OpenedItemNodeInfoList.value(pcContent->ActivePageIndex(), nullptr);
        if (PItemNodeInfo found = FindItemNodeInfoByPath(path)) {
            // The new tab takes its place in the tree from the tab with the link. The history
            // flags are cleared, since a tree record may still carry them from an earlier tab.
            found->BelongToNode = active ? active->BelongToNode : nullptr;
            found->BelongTovstTree = active ? active->BelongTovstTree : GetActiveNavigationTree();
            found->NeedFreeManually = false;
            found->ShowBackButton = found->ShowForwardButton = false;
            OpenDocFile(found, true);
        } else {
            PItemNodeInfo rec = NewLinkRecord(path, path);
            rec->docType = dtOTHER;
            OpenDocFile(rec, true);
            if (!OpenedItemNodeInfoList.contains(rec)) {
                NotesWindowForget(rec);
                FreeRecordIfOwned(rec);
            }
            UpdateDocumentItems();
        }
        return;
    }
    Warn(GetCannotOpenFileMessage(path));
    *cancel = true;
}

TVirtualStringTree* TFrmMain::GetActiveNavigationTree()
{
    QWidget* page = pcLeft->currentWidget();
    TVirtualStringTreeView* view = nullptr;
    if (page == tsTOC)
        view = VSTeCTDTOC;
    else if (page == tsSequenceView)
        view = VSTeCTDSV;
    else if (page == tsActivityView)
        return GetAVTreeInOpened();
    else if (page == tsStudyView)
        view = VSTSTFCategoryView;
    else if (page == tsNeesCV)
        view = vstNeESCumulativeView;
    else if (page == tsFolderView)
        view = VSTFolder;
    // A page that is not listed gives null, so callers must be ready for a missing tree.
    return view ? view->Tree() : nullptr;
}

// ---------------------------------------------------------------- opening from the trees

void TFrmMain::OpenOrActivateDocument(PItemNodeInfo rec)
{
    if (!rec)
        return;
    const int page = GetOpenedPageIndex(rec);
    bool shown = false;
    if (page >= 0) {
        try {
            pcContent->SetActivePageIndex(page);
            pcContentChange();
            // Read back after the switch: if the page did not become active, the document is
            // opened as a new one below.
            shown = pcContent->ActivePageIndex() == page;
        } catch (const std::exception& e) {
            // The document is resolved again for the focused node of the sequence tree, without a new tab.
            LogError(QStringLiteral("TFrmMain.OpenOrActivateDocument() error message: ") + QString::fromUtf8(e.what()));
            rec->BelongToNode = VSTeCTDSV->Tree()->FocusedNode();
            rec->NeedFreeManually = false;
            OpenDocFile(rec, false);
            UpdateDocumentItems();
            return;
        }
    }
    if (!shown) {
        // The record belongs to a tree, and closing its tab must not delete it.
        rec->NeedFreeManually = false;
        OpenDocFile(rec, true);
    }
    UpdateDocumentItems();
}

void TFrmMain::miOpenNewTabClick(bool fromMenu)
{
    // A double click on the empty part of a tree opens nothing. From the menu the focused node is
    // meant, wherever the pointer is. While nodes are being removed both are ignored, as the
    // focused node may be about to go.
    if (isRemovingNonChildNodes || (!fromMenu && isEmptyNodeAtXY))
        return;
    QWidget* page = pcLeft->currentWidget();
    TVirtualStringTree* tree = page == tsTOC ? VSTeCTDTOC->Tree()
                               : page == tsSequenceView ? VSTeCTDSV->Tree()
                                                        : nullptr;
    if (!tree)
        return;
    const PVirtualNode node = tree->FocusedNode();
    TItemNodeInfo* rec = node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
    if (!rec)
        return;
    // Node and tree are noted at each opening, since one record can be reached from more than one
    // tree. The next and previous buttons start from them.
    rec->BelongTovstTree = tree;
    rec->BelongToNode = node;
    JumpToNode = node;
    isDblClickOnSTFComposite = rec->NodeType == ntSTFCompositeSection;
    // This node has no document. Opening it expands its branch and leaves the tabs alone.
    if (rec->NodeType == ntMetadataRoot) {
        if (!tree->Expanded(node))
            tree->FullExpand(node);
        return;
    }
    OpenOrActivateDocument(rec);
}

// ---------------------------------------------------------------- tab strip

void TFrmMain::pcContentMouseDown(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::RightButton)
        return;
    const int tab = pcContent->tabBar()->tabAt(pos);
    if (tab < 0)
        return;
    // The tab under the pointer becomes active before the menu opens, because the menu's commands
    // act on the active tab.
    pcContent->SetActivePageIndex(tab);
    PItemNodeInfo rec = OpenedItemNodeInfoList.value(tab, nullptr);
    if (rec && rec->NodeType == ntLeaf)
        SetTopLineInfo(rec);
    pcContentChange();
    pmPageContent->popup(pcContent->tabBar()->mapToGlobal(pos));
}

void TFrmMain::pcContentMouseEnter()
{
    // Hints of the tab strip stay up for a minute.
    StandardHintHidePause = HintHidePause;
    HintHidePause = 60000;
}

void TFrmMain::pcContentMouseLeave()
{
    // Brings back the pause saved on entering. The two belong together: a second enter without a
    // leave would save the long pause as the normal one.
    HintHidePause = StandardHintHidePause;
    QToolTip::hideText();
}

QString TFrmMain::ContentTabHint(int tab) const
{
    PItemNodeInfo rec = OpenedItemNodeInfoList.value(tab, nullptr);
    // A record made for a link, or one with such a text, has no title or status to show, so it
    // gets no hint.
    if (!rec || !rec->NotLeafInfo.isEmpty())
        return QString();
    const QString crlf = QStringLiteral("\r\n");
    auto label = [](const char* key, const char* fallback) {
        return LangTextOr(QString::fromLatin1(key), QString::fromLatin1(fallback)) + QStringLiteral(": ");
    };
    const bool online = IsHandShakeProtocol();
    const QString region = m_dmParse->ApplicationInfo ? m_dmParse->ApplicationInfo->Region : QString();
    // The leaf's path without the application folder.
    auto pathLine = [&](const TLeafInfo* leaf) {
        QString path = leaf->url;
        if (leaf->SubmInfo && leaf->SubmInfo->BackboneInfo) {
            // The slash at the end keeps "/data/app1" from matching "/data/app10". With the parent
            // folder "/data/app1/" the address "/data/app1/0001/a.pdf" is shown as "0001/a.pdf";
            // an address elsewhere stays whole.
            QString folder = GetParentFolderPath(leaf->SubmInfo->BackboneInfo->BackboneRootUrl);
            if (!folder.isEmpty() && !folder.endsWith(u'/'))
                folder += u'/';
            if (!folder.isEmpty() && path.startsWith(folder, Qt::CaseInsensitive))
                path = path.mid(folder.size());
        }
        return label("msg.mainunit.upper.path", "Path") + path + crlf;
    };
    auto statusLine = [&](const TLeafInfo* leaf) {
        return label("msg.mainunit.upper.status", "Status") + GetLifecycleStatusStr(leaf->Status) + crlf;
    };
    auto sizeLine = [&](const QString& path) { return label("msg.mainunit.upper.size", "Size") + FormatFileSizeText(path); };
    QString hint;
    if (rec->NodeType == ntLeaf && rec->LeafInfo) {
        TLeafInfo* leaf = rec->LeafInfo;
        // The status is worked out when it is first needed and kept in the leaf, so moving over
        // the tabs does not compute it again.
        if (leaf->Status == lcsNotComputed)
            leaf->Status = GetLeafLifecycleStatus(leaf);
        hint = label("msg.mainunit.upper.title", "Title") + leaf->title + crlf;
        if (!online && region != QLatin1String("eaeu"))
            hint += pathLine(leaf);
        hint += statusLine(leaf);
        const bool eaeuOnline = online && region == QLatin1String("eaeu");
        // For eaeu online the size comes from the cached copy, whose path is the cache folder and
        // the relative path joined without a separator.
        hint += sizeLine(eaeuOnline ? m_dmParse->CachedDocsPath + leaf->relativePath : leaf->url);
    } else if (rec->NodeType == ntPhysicsFile && rec->PhysicsFileInfo) {
        const QString& file = rec->PhysicsFileInfo->LongFileName;
        if (online)
            hint = label("msg.mainunit.upper.path", "Path") + GetRelativePathFromURL(file);
        else
            hint = label("msg.mainunit.upper.path", "Path") + file + crlf + sizeLine(file);
    } else if (rec->NodeType == ntSTFLeaf) {
        const TSTFDocContent* doc = rec->STFLeafInfo && rec->STFDocContentIndex >= 0
            ? rec->STFLeafInfo->STFDocContentList.value(rec->STFDocContentIndex)
            : nullptr;
        TLeafInfo* leaf = LinkedLeaf(rec);
        // The title in the study's own data comes first, the leaf's title is the fallback. Either
        // can be missing, and then the text after the label is empty.
        const QString title = doc && !doc->title.isEmpty() ? doc->title : leaf ? leaf->title : QString();
        hint = label("msg.mainunit.upper.title", "Title") + title;
        if (doc && !doc->STFPropertyList.isEmpty()) {
            const TSTFProperty* p = doc->STFPropertyList.first();
            hint += QStringLiteral(" ([") + p->InfoType + QStringLiteral("] ") + p->Name + QStringLiteral(": ") + p->Value
                + u')';
        }
        if (leaf) {
            hint += crlf;
            if (leaf->SubmInfo)
                hint += pathLine(leaf) + statusLine(leaf);
            hint += sizeLine(leaf->url);
        }
    }
    return hint;
}

void TFrmMain::pcContentMouseMove(const QPoint& pos)
{
    QTabBar* bar = pcContent->tabBar();
    const int tab = bar->tabAt(pos);
    if (tab < 0)
        return;
    // The old hint goes as soon as the pointer reaches another tab, so it does not stand beside
    // the wrong one.
    if (tab != LastMouseMoveTabIndex)
        QToolTip::hideText();
    LastMouseMoveTabIndex = tab;
    if (pcContent->ActivePageIndex() >= OpenedItemNodeInfoList.size())
        return;
    const QString hint = ContentTabHint(tab);
    pcContent->setToolTip(hint);
    // An empty text has to hide the hint, as the previous one could still be showing. Otherwise it
    // is tied to the tab's rectangle, and Qt removes it when the pointer leaves that or the pause
    // is over.
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(bar->mapToGlobal(pos), hint, bar, bar->tabRect(tab), HintHidePause);
}

// ---------------------------------------------------------------- Document menu

QString TFrmMain::WithOwnFolderPrefix(const QString& longFileName, const QString& relative) const
{
    // A file outside the open application's folder names the folder it lies in.
    const TBackboneInfoManager* bm = m_dmParse->BackboneInfoManager.get();
    const TApplicationInfo* app = m_dmParse->ApplicationInfo.get();
    if (!bm || !app || (bm->BackboneType != btApplication && bm->BackboneType != btSubmission)
        || app->PhysicalFolderName.isEmpty() || longFileName.contains(app->PhysicalFolderName, Qt::CaseInsensitive))
        return relative;
    QString path = QString(longFileName).replace(u'\\', u'/');
    QString rel = QString(relative).replace(u'\\', u'/');
    // The last match is taken, so a folder of the same name further up does no harm. For
    // "D:\x\app2\0001\a.pdf" and "0001\a.pdf" the part in front is "D:/x/app2/", its folder
    // "app2", and the result "app2\0001\a.pdf". Without a match the file's own folder is used.
    const qsizetype at = rel.isEmpty() ? -1 : path.lastIndexOf(rel, -1, Qt::CaseInsensitive);
    const QString before = at > 0 ? path.left(at) : QFileInfo(path).path() + u'/';
    const QString folder = QFileInfo(before.endsWith(u'/') ? before.chopped(1) : before).fileName();
    return folder.isEmpty() ? relative : folder + QStringLiteral("\\") + relative;
}

void TFrmMain::UpdateDocumentItems()
{
    // The menu is built anew from the open records. The items keep tab numbers, which are wrong
    // once a tab has been closed, so this has to run after each change of the tabs.
    DocumentD1->clear();
    auto* group = new QActionGroup(DocumentD1);
    group->setExclusive(true);
    try {
        for (int i = 0; i < OpenedItemNodeInfoList.size(); ++i) {
            PItemNodeInfo r = OpenedItemNodeInfoList[i];
            if (!r)
                continue;
            QString text;
            // A link's text comes before the record's own data. For a file the folder prefix is
            // worked out from its long name, even when the shown path comes from the link.
            if (!r->NotLeafInfo.isEmpty() || r->NodeType == ntPhysicsFile) {
                const QString source =
                    !r->NotLeafInfo.isEmpty() ? r->NotLeafInfo : (r->PhysicsFileInfo ? r->PhysicsFileInfo->LongFileName : QString());
                text = GetRelativePathFromURL(source);
                text = WithOwnFolderPrefix(r->PhysicsFileInfo ? r->PhysicsFileInfo->LongFileName : source, text);
            } else if (r->NodeType == ntLeaf && r->LeafInfo) {
                text = SequenceOf(r->LeafInfo) + QStringLiteral(": ") + r->LeafInfo->title;
            } else if (r->NodeType == ntSTFLeaf) {
                const TSTFDocContent* doc = r->STFLeafInfo && r->STFDocContentIndex >= 0
                    ? r->STFLeafInfo->STFDocContentList.value(r->STFDocContentIndex)
                    : nullptr;
                TLeafInfo* leaf = LinkedLeaf(r);
                if (leaf && !SequenceOf(leaf).isEmpty())
                    text = SequenceOf(leaf) + QStringLiteral(": ");
                text += doc && !doc->title.isEmpty() ? doc->title : leaf ? leaf->title : QString();
                if (doc && !doc->STFPropertyList.isEmpty()
                    && doc->STFPropertyList.first()->Name == QLatin1String("site-identifier")) {
                    const TSTFProperty* p = doc->STFPropertyList.first();
                    text += QStringLiteral(" ([") + p->InfoType + QStringLiteral("] ") + p->Name + QStringLiteral(": ")
                        + p->Value + u')';
                }
            } else if (r->NodeType == ntSTFCompositeSection && r->STFLeafInfo) {
                text = QStringLiteral("<") + r->STFLeafInfo->STFStudyID + QStringLiteral(">") + r->STFLeafInfo->STFTitle;
            }
            // The cut comes before the doubling of the ampersands. The other way round it could
            // split a pair, and the single one left would act as a shortcut mark. A text of 130
            // characters keeps 100 and gets three dots.
            if (text.length() > 100)
                text = text.left(100) + QStringLiteral("...");
            text.replace(u'&', QStringLiteral("&&"));
            // The number counts from 1 for the reader, while the data and the callback hold the
            // index from 0. A record that was skipped leaves a gap in the numbers, so they still
            // fit the tabs.
            QAction* a = DocumentD1->addAction(u'&' + QString::number(i + 1) + QStringLiteral(". ") + text);
            a->setCheckable(true);
            a->setData(i);
            a->setChecked(i == pcContent->ActivePageIndex());
            group->addAction(a);
            connect(a, &QAction::triggered, this, [this, i] { DocumentItemClick(i); });
        }
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("UpdateDocumentItems exception: ") + QString::fromUtf8(e.what()));
    }
    if (!OpenedItemNodeInfoList.isEmpty()) {
        DocumentD1->addSeparator();
        // Takes its text from the tab menu's action, so both menus read the same in the chosen
        // language.
        QAction* all = DocumentD1->addAction(CloseAllTabs1 ? CloseAllTabs1->text() : QStringLiteral("Cl&ose All Tabs"));
        connect(all, &QAction::triggered, this, [this] { CloseAllTabs1Click(); });
        DocumentD1->setEnabled(true);
    } else {
        DocumentD1->setEnabled(false);
    }
}
