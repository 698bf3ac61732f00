/*
 * Works out the caption of a tree-node record and, for documents, a link. The free function takes
 * a fixed text if there is one; otherwise it sets a default caption and lets a switch on the node
 * type replace it, so a case that lacks its data simply leaves the default in place. The class
 * method forwards to the free function with the services and parser it was built with.
 */
#include "treeviews/displaytext.h"

#include "core/common/commonfile.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "core/online/documenturl.h"
#include "parsing/dmparse.h"

namespace {

bool Is(const QString& s, const char* v)
{
    return s == QLatin1String(v);
}

} // namespace

bool GetDisplayText(const TItemNodeInfo* r, QString& DisplayText, QString& LinkString,
                    IMainWindowServices* services, const TDmParse* parser)
{
    if (!r)
        return false;
    // 1. A fixed text wins.
    if (!r->NotLeafInfo.isEmpty()) {
        DisplayText = r->NotLeafInfo;
        return true;
    }
    // The services are dereferenced here for every node type, so when none are passed the global
    // object must already exist. The parser may still be null after its fallback, which is why the
    // cases below test P before they use it.
    IMainWindowServices& S = services ? *services : *MainWindowServices();
    const TDmParse* P = parser ? parser : DmParse;
    // 2. The default caption.
    DisplayText = TDmParse::LangText(QStringLiteral("ectd.ectd"));
    // 3. By node type.
    switch (r->NodeType) {
    // The region chooses the parts of the caption, and a region not named here keeps the default
    // text. Trimming only decides whether DrugNames counts as blank; the text is appended
    // untrimmed.
    case ntApplication: {
        if (!r->AppInfo)
            return false;
        const TApplicationInfo& a = *r->AppInfo;
        if (Is(a.Region, "us") || Is(a.Region, "tw")) {
            DisplayText = a.DrugNames.trimmed().isEmpty() ? a.Caption : a.Caption + QLatin1Char(' ') + a.DrugNames;
        } else if (Is(a.Region, "eu") || Is(a.Region, "ch")) {
            const TGlobalFilter* f = S.GlobalFilter();
            // The country filter is shown as typed: folder "app1" with the filter "de" gives "app1
            // <de>", and without a filter just "app1".
            DisplayText = f && !f->CountryFilterStr.isEmpty()
                ? a.AppFolderName + QStringLiteral(" <") + f->CountryFilterStr + QLatin1Char('>')
                : a.AppFolderName;
        } else if (Is(a.Region, "ca")) {
            DisplayText = a.DrugNames.trimmed().isEmpty() ? a.AppFolderName
                                                          : a.AppFolderName + QLatin1Char(' ') + a.DrugNames;
        } else if (Is(a.Region, "jp")) {
            DisplayText = a.Caption;
        }
        return false;
    }
    case ntCurrent:
        if (S.TOCViewType() == vtCurrentView)
            DisplayText = TDmParse::LangText(QStringLiteral("ectd.current.view"));
        else if (S.TOCViewType() == vtCumulativeView)
            DisplayText = TDmParse::LangText(QStringLiteral("ectd.cumulative.view"));
        return false;
    case ntSubmission:
        if (r->SubmInfo && P)
            DisplayText = P->GetFormatSubmissionCaption(r->SubmInfo);
        return false;
    case ntSection: {
        if (!r->SectionInfo)
            return false;
        // The "1. " prefix needs both region "jp" and the tag "m1", so CompositeName "Admin"
        // becomes "1. Admin" there and stays "Admin" elsewhere.
        const bool jp = P && P->ApplicationInfo && Is(P->ApplicationInfo->Region, "jp");
        DisplayText = jp && Is(r->SectionInfo->TagName, "m1") ? QStringLiteral("1. ") + r->SectionInfo->CompositeName
                                                              : r->SectionInfo->CompositeName;
        return false;
    }
    case ntLeaf:
        if (!r->LeafInfo)
            return false;
        DisplayText = r->LeafInfo->title;
        LinkString = S.IsHandShakeProtocol() ? GetLeafDocumentURL(r->LeafInfo) : GetUNCPath(r->LeafInfo->url);
        return true;
    case ntPhysicsFolder:
        if (!r->PhysicsFolderInfo)
            return false;
        DisplayText = r->PhysicsFolderInfo->FolderName;
        return true;
    case ntPhysicsFile:
        if (!r->PhysicsFileInfo)
            return false;
        DisplayText = r->PhysicsFileInfo->FileName;
        // A file without this object still counts as a document and returns true, but the caller's
        // link string keeps its old content.
        if (r->ANeESObj)
            LinkString = r->ANeESObj->ABSPath;
        return true;
    case ntSTFCompositeSection:
        // Study "S1" with the title "Trial" gives "<S1> Trial".
        if (r->STFLeafInfo)
            DisplayText = QLatin1Char('<') + r->STFLeafInfo->STFStudyID + QStringLiteral("> ") + r->STFLeafInfo->STFTitle;
        return false;
    case ntSTFSection: {
        const TSTFLeafInfo* stf = r->STFLeafInfo;
        // The record holds two positions: one in the study's content list and one in that
        // content's file tags. Each is checked before at() is called, because at() requires a
        // valid index.
        if (!stf || r->STFDocContentIndex < 0 || r->STFDocContentIndex >= stf->STFDocContentList.size())
            return false;
        const TSTFDocContent* d = stf->STFDocContentList.at(r->STFDocContentIndex);
        if (!d || r->STFFileTagIndex < 0 || r->STFFileTagIndex >= d->STFFileTagList.size())
            return false;
        const TSTFFileTag* t = d->STFFileTagList.at(r->STFFileTagIndex);
        // Only tags of the type "Study Documents" show their bare name. A tag "x" of the type "T"
        // reads "[T] x".
        DisplayText = Is(t->InfoType, "Study Documents") ? t->Name
                                                         : QLatin1Char('[') + t->InfoType + QStringLiteral("] ") + t->Name;
        return false;
    }
    case ntSTFLeaf: {
        const TSTFLeafInfo* stf = r->STFLeafInfo;
        if (!stf || r->STFDocContentIndex == -1 || r->STFDocContentIndex < 0
            || r->STFDocContentIndex >= stf->STFDocContentList.size())
            return false;
        const TSTFDocContent* d = stf->STFDocContentList.at(r->STFDocContentIndex);
        // The study leaf has no title of its own here; title and link both come from the leaf that
        // the document content links to.
        const TLeafInfo* leaf = d ? d->LinkLeafInfo : nullptr;
        if (!leaf)
            return false;
        DisplayText = leaf->title;
        if (S.IsHandShakeProtocol()) {
            LinkString = GetLeafDocumentURL(leaf);
        } else {
            // Without the handshake protocol the path is resolved from relativePath through
            // GetDocumentURL, whereas an ordinary leaf above uses its url directly.
            QString url;
            GetDocumentURL(leaf, QStringList{leaf->relativePath}, url);
            LinkString = GetUNCPath(url);
        }
        return true;
    }
    case ntStudySection:
        if (r->StudySection)
            DisplayText = r->StudySection->StudyID + QStringLiteral(": ") + r->StudySection->StudyTitle;
        return false;
    default:
        return false;
    }
}

bool TDisplayTextExportServices::GetDisplayText(const TItemNodeInfo* info, QString& displayText, QString& linkText)
{
    // The leading :: is needed: inside the class the plain name finds this method, which takes
    // three arguments and hides the free function.
    return ::GetDisplayText(info, displayText, linkText, m_services, m_parser);
}
