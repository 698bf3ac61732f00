// The Japanese regional content tree: content blocks become sections and
// doc-content elements leaves, either as tree nodes or as the sequence's
// node records.

#include "parsing/dmparse.h"

#include "core/model/envelopes.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <algorithm>

namespace {

const QString kContainerFile = QStringLiteral("container_file");
const QString kDocContent = QStringLiteral("doc-content");
const QString kContentBlock = QStringLiteral("content-block");
const QString kBlockTitle = QStringLiteral("block-title");

QString DocumentFileOf(const TXmlNode& node)
{
    // A node without a document gives an empty name.
    const TXmlDocument* doc = node.OwnerDocument();
    return doc ? doc->FileName() : QString();
}

// The part after the last backslash or colon (all of it when it has neither).
QString HrefFileNamePart(const QString& href)
{
    // lastIndexOf gives -1 for a missing character, so with neither present cut + 1 is 0 and the
    // whole text is kept. "docs\a.pdf" gives "a.pdf", while "docs/a.pdf" stays as it is.
    const int cut = std::max(href.lastIndexOf(QLatin1Char('\\')), href.lastIndexOf(QLatin1Char(':')));
    return href.mid(cut + 1);
}

// Resumes a tree's updates when the scope ends, also on an exception.
class TUpdateScope
{
public:
    // The tree must not be null, and it must outlive the scope.
    explicit TUpdateScope(TVirtualStringTree* tree) : m_tree(tree) { m_tree->BeginUpdate(); }
    ~TUpdateScope() { m_tree->EndUpdate(); }
    // A copy would call EndUpdate a second time for one BeginUpdate.
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    TVirtualStringTree* m_tree;
};

} // namespace

// Fills a leaf from a doc-content element and leaves it to the caller to hand it to an owner. The
// url set here is only the abs_url attribute; SetJPLeafUrl replaces it when the leaf has a
// reference. S may be null.
std::unique_ptr<TLeafInfo> TDmParse::ReadJPLeaf(TXmlNode D, TSubmissionInfo* S)
{
    QString container;
    if (D.HasAttribute(kContainerFile)) {
        container = D.Attribute(kContainerFile);
    } else {
        container = DocumentFileOf(D);
        // Writes to the document itself, though D is passed by value. A later read of the element
        // takes this attribute and no longer asks for the document's name.
        D.SetAttribute(kContainerFile, container);
    }
    // The sequence of the container file goes before the one passed in, so SubmInfo may differ
    // from S. S remains when the container is blank or belongs to no known sequence.
    TSubmissionInfo* owner = S;
    if (!container.trimmed().isEmpty())
        if (TSubmissionInfo* found = GetSubmissionByContainerFile(container))
            owner = found;

    auto L = std::make_unique<TLeafInfo>();
    L->xlink_href = GetAttributeText(D, QStringLiteral("xlink:href"));
    for (const TXmlNode& child : D.ChildElements()) {
        const QString name = child.NodeName();
        if (name == QLatin1String("property")) {
            // Property names are compared in lower case, so "Checksum-Type" is recognised too.
            // When a property is repeated, the last one stays.
            const QString kind = GetAttributeText(child, QStringLiteral("name")).toLower();
            if (kind == QLatin1String("operation"))
                L->operation = child.Text();
            else if (kind == QLatin1String("checksum"))
                L->checksum = child.Text();
            else if (kind == QLatin1String("checksum-type"))
                L->checksum_type = child.Text();
            else if (kind == QLatin1String("modified"))
                L->modified_file = child.Text();
        } else if (name == QLatin1String("title")) {
            L->title = child.Text();
        }
    }
    L->url = GetAttributeText(D, QStringLiteral("abs_url"));
    // Needs xlink_href, which is read above. A blank title counts as missing.
    if (L->title.trimmed().isEmpty())
        L->title = HrefFileNamePart(L->xlink_href);
    L->containerFile = container;
    const TXmlNode parent = D.Parent();
    L->SectionNodeName = parent.IsNull() ? QString() : parent.NodeName();
    L->SectionValue = GetTitleFromTitleList(L->SectionNodeName, ReaderRegion(S), false);
    // The document the element stands in, which can differ from containerFile when the element
    // carries that attribute.
    L->OwnerFileName = DocumentFileOf(D);
    L->SubmInfo = owner;
    L->Status = 254;
    return L;
}

std::unique_ptr<TSectionInfo> TDmParse::MakeJPSection(const TXmlNode& C, TSubmissionInfo* S)
{
    auto sec = std::make_unique<TSectionInfo>();
    sec->SubmInfo = S;
    // A block that holds only its block-title has a child and so is not marked empty.
    sec->EmptySection = C.ChildCount() == 0;
    sec->TagName = GetAttributeText(C, QStringLiteral("param"));
    // With several titles the last one gives both names; with none they keep their defaults.
    for (const TXmlNode& title : C.ChildElements(kBlockTitle)) {
        sec->FriendlyName = title.Text();
        sec->CompositeName = sec->FriendlyName;
    }
    return sec;
}

// Makes the section and derives its relative path from the record of the node it will hang under.
// That record must already have its type and section set. Without a tree or a record the section
// is returned with no path set here.
std::unique_ptr<TSectionInfo> TDmParse::MakeJPTreeSection(TVirtualStringTree* TreeView, PVirtualNode ParentNode,
                                                          TSubmissionInfo* S, const TXmlNode& C)
{
    std::unique_ptr<TSectionInfo> sec = MakeJPSection(C, S);
    const PItemNodeInfo data = TreeView ? TreeView->GetNodeData<TItemNodeInfo>(ParentNode) : nullptr;
    if (!data)
        return sec;
    // Directly under a submission the path starts anew from the tag name; under a section it
    // continues that section's path. Below any other node type it is left alone.
    if (data->NodeType == ntSubmission)
        sec->SetRelativePath(nullptr, sec->TagName);
    else if (data->NodeType == ntSection)
        sec->SetRelativePath(data->SectionInfo, GetSectionPathSegment(sec.get()));
    return sec;
}

namespace {

// The document path of a leaf from its reference; a leaf without one keeps
// its abs_url. treeWalk: the container counts only when it is not blank.
void SetJPLeafUrl(TDmParse& P, TLeafInfo* L, const TXmlNode& walked, bool treeWalk)
{
    if (L->xlink_href.trimmed().isEmpty())
        return;
    // The two walks differ for a container of blanks only: the tree walk turns to the folder of
    // the walked element's document, the model walk still uses the container.
    const bool useContainer = treeWalk ? !L->containerFile.trimmed().isEmpty() : !L->containerFile.isEmpty();
    const QString base = TDmParse::GetFileFolder(useContainer ? L->containerFile : DocumentFileOf(walked));
    L->url = P.ResolveExistingPath(TDmParse::GetAbsolutePathEx(base, L->xlink_href));
    // OriginalURL and relativePath are both taken from the resolved url, so it has to be set
    // first.
    L->OriginalURL = L->url;
    L->relativePath = P.GetRelativePathFromURL(L->url);
}

} // namespace

// Leaves and sections are owned by the sequence passed in; without one by
// the leaf's own sequence, else by the application.
void TDmParse::AddJPContentToTree(TVirtualStringTree* TreeView, const TXmlNode& E, PItemNodeInfo ParentRecord,
                                  TSectionInfo* ParentSection, TSubmissionInfo* S, PVirtualNode ParentNode)
{
    if (!TreeView || E.IsNull())
        return;
    // Numbers only the leaves directly under E, from 1. Sections between them do not count, and
    // each nested call starts again at 1.
    int leafCounter = 1;
    for (const TXmlNode& C : E.ChildElements()) {
        ProcessPendingEvents();
        // Elements other than doc-content and content-block, such as a block-title, get no node.
        const QString name = C.NodeName();
        if (name == kDocContent) {
            std::unique_ptr<TLeafInfo> owned = ReadJPLeaf(C, S);
            SetJPLeafUrl(*this, owned.get(), E, true);
            // When neither S nor the leaf names a sequence, ApplicationInfo becomes the owner and
            // must be set.
            TSubmissionInfo* holder = S ? S : owned->SubmInfo;
            TLeafInfo* leaf = holder ? holder->AdoptLeafInfo(std::move(owned)) : ApplicationInfo->Adopt(std::move(owned));
            PVirtualNode node = TreeView->AddChild(ParentNode);
            PItemNodeInfo record = TreeView->GetNodeData<TItemNodeInfo>(node);
            // The node is removed and the rest of E is not walked. The leaf was adopted before and
            // stays with its owner.
            if (!record) {
                TreeView->DeleteNode(node);
                return;
            }
            record->NodeType = ntLeaf;
            record->LeafInfo = leaf;
            record->BelongToNode = node;
            record->BelongTovstTree = TreeView;
            record->orderIndex = leafCounter++;
            record->ParentItemNodeInfo = ParentRecord;
            if (ParentSection)
                ParentSection->ChildECTDsList.Emplace(ntLeaf, leaf);
            // The section passed on is still the enclosing one, as a leaf has none, so leaves
            // nested in this leaf are listed in that section too.
            AddJPContentToTree(TreeView, C, record, ParentSection, S, node);
        } else if (name == kContentBlock) {
            PVirtualNode node = nullptr;
            PItemNodeInfo record = nullptr;
            TSectionInfo* sec = nullptr;
            {
                // The scope closes before the recursion, so updates are held back for one node at
                // a time and not for the whole subtree.
                TUpdateScope updates(TreeView);
                node = TreeView->AddChild(ParentNode);
                record = TreeView->GetNodeData<TItemNodeInfo>(node);
                if (!record) {
                    TreeView->DeleteNode(node);
                    return;
                }
                std::unique_ptr<TSectionInfo> owned = MakeJPTreeSection(TreeView, ParentNode, S, C);
                sec = S ? S->AdoptSectionInfo(std::move(owned)) : ApplicationInfo->Adopt(std::move(owned));
                sec->parentSectionInfo = ParentSection;
                // Only the direct parent is marked, not the sections above it.
                if (sec->EmptySection && ParentSection)
                    ParentSection->HasEmptySection = true;
                // The record must be complete before the recursion: for nested blocks
                // MakeJPTreeSection reads this node's type and section.
                record->NodeType = ntSection;
                record->SectionInfo = sec;
                record->BelongToNode = node;
                record->BelongTovstTree = TreeView;
                record->ParentItemNodeInfo = ParentRecord;
                if (ParentSection)
                    ParentSection->ChildECTDsList.Emplace(ntSection, sec);
            }
            AddJPContentToTree(TreeView, C, record, sec, S, node);
        }
    }
}

// Adds records depth first, so a section's record comes before those of its content. Unlike the
// tree walk it turns every element that is neither a leaf nor a block's title into a section, sets
// no section path and does not look inside leaves. It does nothing without a sequence, since S
// owns all that is made.
void TDmParse::AddJPContentToModel(const TXmlNode& E, PItemNodeInfo ParentRecord, TSectionInfo* ParentSection,
                                   TSubmissionInfo* S)
{
    if (E.IsNull() || !S)
        return;
    for (const TXmlNode& C : E.ChildElements()) {
        ProcessPendingEvents();
        const QString name = C.NodeName();
        if (name == kDocContent) {
            std::unique_ptr<TLeafInfo> owned = ReadJPLeaf(C, S);
            SetJPLeafUrl(*this, owned.get(), E, false);
            TLeafInfo* leaf = S->AdoptLeafInfo(std::move(owned));
            PItemNodeInfo record = S->AddItemNodeInfo();
            record->docType = dtOTHER;
            record->NodeType = ntLeaf;
            record->LeafInfo = leaf;
            record->ParentItemNodeInfo = ParentRecord;
            if (ParentSection)
                ParentSection->ChildECTDsList.Emplace(ntLeaf, leaf);
            continue;
        }
        // MakeJPSection has already taken this title into the section's names; without the test it
        // would become a section of its own.
        if (name == kBlockTitle && E.NodeName() == kContentBlock)
            continue;
        TSectionInfo* sec = S->AdoptSectionInfo(MakeJPSection(C, S));
        // The section links follow ParentRecord while the child lists follow ParentSection, so a
        // caller must pass a record and a section that belong together.
        TSectionInfo* parentSec = ParentRecord ? ParentRecord->SectionInfo : nullptr;
        sec->parentSectionInfo = parentSec;
        if (sec->EmptySection && parentSec)
            parentSec->HasEmptySection = true;
        PItemNodeInfo record = S->AddItemNodeInfo();
        record->docType = dtOTHER;
        record->NodeType = ntSection;
        record->SectionInfo = sec;
        record->ParentItemNodeInfo = ParentRecord;
        if (ParentSection)
            ParentSection->ChildECTDsList.Emplace(ntSection, sec);
        // The nested records keep a pointer to this one while more are added, so its address must
        // not change.
        AddJPContentToModel(C, record, sec, S);
    }
}

// ---------------------------------------------------------------- jp hooks

void TDmParse::BuildJPModule1Items(const TXmlNode& content, TSubmissionInfo* S)
{
    if (content.IsNull() || !S)
        return;
    TSectionInfo* section = S->AdoptSectionInfo(MakeJPSection(content, S));
    PItemNodeInfo record = S->AddItemNodeInfo();
    record->NodeType = ntSection;
    record->docType = dtOTHER;
    record->SectionInfo = section;
    // Only the top section is entered here; the nested ones are reached through its
    // ChildECTDsList.
    S->SectionsList.Emplace(ntSection, section);
    // Comes after the record is filled, because the walk takes the parent section from it.
    AddJPContentToModel(content, record, section, S);
}

void TDmParse::AddJPModule1Nodes(TVirtualStringTree* TreeView, PVirtualNode ParentNode, const TXmlNode& content,
                                 TSubmissionInfo* S)
{
    if (!TreeView || content.IsNull() || !S)
        return;
    PVirtualNode node = TreeView->AddChild(ParentNode);
    PItemNodeInfo record = TreeView->GetNodeData<TItemNodeInfo>(node);
    // Tested before the section is made, so a failure leaves nothing behind in S.
    if (!record) {
        TreeView->DeleteNode(node);
        return;
    }
    // Made without MakeJPTreeSection, so no relative path is set for this top section.
    TSectionInfo* section = S->AdoptSectionInfo(MakeJPSection(content, S));
    record->NodeType = ntSection;
    record->SectionInfo = section;
    record->BelongToNode = node;
    record->BelongTovstTree = TreeView;
    AddJPContentToTree(TreeView, content, record, section, S, node);
}

QString TDmParse::GetJPDocID(const TSubmissionInfo* S) const
{
    // Empty when there is no sequence or it has no Japanese header.
    return S && S->JPHeader ? S->JPHeader->DocID : QString();
}
