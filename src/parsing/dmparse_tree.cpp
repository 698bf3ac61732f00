// The first levels of the table-of-contents trees and the fillers of
// sequence nodes.

#include "parsing/dmparse.h"

#include "core/base/log.h"
#include "core/model/configitem.h"
#include "core/model/stfmodel.h"
#include "parsing/displayformat.h"
#include "parsing/rawattributes.h"
#include "parsing/readqueue.h"
#include "parsing/removexmlcomments.h"
#include "parsing/sequenceprefetch.h"
#include "parsing/treeservices.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QFileInfo>

#include <cstring>
#include <exception>

namespace {

// A new child with its record; the record is null when the tree holds no
// TItemNodeInfo records.
PItemNodeInfo AddRecordNode(TVirtualStringTree* tree, PVirtualNode parent, PVirtualNode& node)
{
    node = tree->AddChild(parent);
    PItemNodeInfo record = tree->GetNodeData<TItemNodeInfo>(node);
    // The new child is removed again, so a caller that gets a null record has nothing to clean up
    // and sees a null node.
    if (!record) {
        tree->DeleteNode(node);
        node = nullptr;
    }
    return record;
}

// Suspends the tree's updates for a fill and repaints once at the end.
class TTreeBatch
{
public:
    // The destructor ends the update, so an early return or an exception cannot leave the tree
    // suspended. The tree must outlive the batch.
    explicit TTreeBatch(TVirtualStringTree* tree) : m_tree(tree) { m_tree->BeginUpdate(); }
    ~TTreeBatch()
    {
        m_tree->EndUpdate();
        m_tree->Invalidate();
    }

private:
    TVirtualStringTree* m_tree;
};

// Run before a root is added. The tree then holds TItemNodeInfo records, which is why the root
// builders use the records they get without a null test.
void ResetTree(TVirtualStringTree* tree)
{
    // Setting the record type clears the tree.
    tree->SetNodeDataType<TItemNodeInfo>();
}

} // namespace

// Adds a placeholder below a node whose real children are not in the tree yet. Returns null when
// the tree is null or holds no matching records.
PVirtualNode TDmParse::AddTempLoadingNode(TVirtualStringTree* tree, PVirtualNode parent, bool withDots)
{
    if (!tree)
        return nullptr;
    PVirtualNode node = nullptr;
    PItemNodeInfo record = AddRecordNode(tree, parent, node);
    if (!record)
        return nullptr;
    // The parser owns two text objects, and all placeholders of one kind share one of them.
    // Setting DisplayName therefore changes the text of the earlier placeholders of that kind too;
    // separate objects keep the plain and the dotted text apart.
    TTempLoadingObject* text = withDots ? m_loadingDotsText.get() : m_loadingText.get();
    text->DisplayName = LangText(QStringLiteral("str.loading")) + (withDots ? QStringLiteral("...") : QString());
    record->NodeType = ntTempLoading;
    record->TempLoadingObject = text;
    record->BelongToNode = node;
    record->BelongTovstTree = tree;
    return node;
}

// ---------------------------------------------------------------- roots

void TDmParse::AddApplicationToTreeView(TVirtualStringTree* tree, PVirtualNode)
{
    if (!tree)
        return;
    ResetTree(tree);
    PVirtualNode root = nullptr;
    PItemNodeInfo rootRecord = AddRecordNode(tree, nullptr, root);
    rootRecord->NodeType = ntApplication;
    rootRecord->AppInfo = ApplicationInfo.get();
    rootRecord->BelongToNode = root;
    rootRecord->BelongTovstTree = tree;
    // The current view starts as an empty node with a placeholder; none of its content is read
    // here.
    PVirtualNode current = nullptr;
    PItemNodeInfo currentRecord = AddRecordNode(tree, root, current);
    currentRecord->NodeType = ntCurrent;
    currentRecord->BelongToNode = current;
    currentRecord->BelongTovstTree = tree;
    AddTempLoadingNode(tree, current);
    // Comes last, so any code run by these events finds both nodes complete.
    ProcessPendingEvents(true);
}

// Builds the root and one sequence node, and works out the application's caption, region and drug
// names from that sequence. The caption is chosen in two stages: by region from the sequence's
// data, then replaced by the folder name for some regions.
void TDmParse::AddSingleSubmissionToTreeView(TVirtualStringTree* tree, PVirtualNode)
{
    if (!tree)
        return;
    TApplicationInfo& A = *ApplicationInfo;
    // The start object stands for "no sequence yet". It is treated as null, and the tree then
    // keeps just the root with the loading caption.
    TSubmissionInfo* S = SubmissionInfo == m_startSubmissionInfo.get() ? nullptr : SubmissionInfo;
    ResetTree(tree);
    A.Caption = LangText(QStringLiteral("str.loading.please"));
    PVirtualNode root = nullptr;
    PItemNodeInfo rootRecord = AddRecordNode(tree, nullptr, root);
    rootRecord->NodeType = ntApplication;
    rootRecord->AppInfo = &A;
    rootRecord->BelongToNode = root;
    rootRecord->BelongTovstTree = tree;
    if (!S)
        return;

    const QString number = S->ApplicationNumber;
    // The starting value, which remains where a branch below finds nothing better: the application
    // number, or the folder name if there is no number.
    QString caption = !number.isEmpty() ? number : A.AppFolderName;
    if (S->Region == QLatin1String("tw")) {
        const QString inns = GetTWINNS(S->TWEnvelope.get());
        if (!inns.isEmpty())
            caption = inns;
    } else if (S->Region == QLatin1String("cn")) {
        if (const TEnvelopeRecord* E = S->EnvelopeList.First()) {
            QString appType, productType, productNumber;
            // With the type display "A", number "12", procedure display "B" and product number
            // "34" the caption becomes "A 12;B 34". Without an envelope record the number alone is
            // used, if there is one.
            GetCNEnvelopeCaptionFields(E, appType, productType, productNumber);
            caption = A.GetApplicationTypeDisplay(appType) + QLatin1Char(' ') + number + QLatin1Char(';')
                + A.GetProcedureTypeDisplay(productType) + QLatin1Char(' ') + productNumber;
        } else if (!number.isEmpty()) {
            caption = number;
        }
    } else if (S->Region == QLatin1String("eaeu")) {
        caption = number + QLatin1Char(' ') + GetEAEUUnifiedCountryCode(S);
    } else {
        // A known type gives type and number, an unknown one the number alone. If both are empty,
        // the caption stays the folder name chosen above.
        const QString T = GetUSApplicationTypeDisplay(S->ApplicationType);
        if (!T.isEmpty())
            caption = T + QLatin1Char(' ') + number;
        else if (!number.isEmpty())
            caption = number;
    }
    A.Caption = caption;
    LogDebug(QStringLiteral(" AppInfo.Caption: ") + A.Caption);
    // AddSubNodesToNode reads this region from the application, not from the sequence, to decide
    // how module 1 is laid out. It must be set before a sequence node is filled.
    A.Region = S->Region;
    if (A.Region == QLatin1String("us") || A.Region == QLatin1String("au") || A.Region == QLatin1String("th")) {
        A.DrugNames = BuildDrugNames(S);
    } else if (A.Region == QLatin1String("kr") || A.Region == QLatin1String("ca")) {
        // Replaces the caption built above, so for kr and ca, and for za below, the folder name
        // wins over type and number.
        A.Caption = A.AppFolderName;
        A.DrugNames = S->ProductNameString;
    } else if (A.Region == QLatin1String("za")) {
        A.Caption = A.AppFolderName;
    }

    PVirtualNode seqNode = nullptr;
    PItemNodeInfo seqRecord = AddRecordNode(tree, root, seqNode);
    seqRecord->NodeType = ntSubmission;
    seqRecord->SubmInfo = S;
    seqRecord->BelongToNode = seqNode;
    seqRecord->BelongTovstTree = tree;
    // The sequence's content is added later by one of the fillers below, which expect a node of
    // type ntSubmission with its sequence set.
    AddTempLoadingNode(tree, seqNode);
}

void TDmParse::AddSubmissionsToSequenceView(TVirtualStringTree* tree, PVirtualNode)
{
    if (!tree)
        return;
    ResetTree(tree);
    PVirtualNode root = nullptr;
    PItemNodeInfo rootRecord = AddRecordNode(tree, nullptr, root);
    rootRecord->NodeType = ntApplication;
    rootRecord->AppInfo = ApplicationInfo.get();
    rootRecord->BelongToNode = root;
    rootRecord->BelongTovstTree = tree;
    // Opened after the root is in place, so the loop over all sequences causes one repaint instead
    // of one per node.
    TTreeBatch batch(tree);
    // The list is sorted newest first: the oldest comes first here.
    for (int i = ApplicationInfo->GetSubmissionCount() - 1; i >= 0; --i) {
        PVirtualNode seqNode = nullptr;
        PItemNodeInfo seqRecord = AddRecordNode(tree, root, seqNode);
        seqRecord->NodeType = ntSubmission;
        // The record holds a plain pointer to a sequence of the application. Whoever replaces that
        // sequence must update the record or keep the old object alive, as
        // AddSubNodesToSubmissionNode does.
        seqRecord->SubmInfo = ApplicationInfo->GetSubmissionByIndex(i);
        seqRecord->BelongToNode = seqNode;
        seqRecord->BelongTovstTree = tree;
        AddTempLoadingNode(tree, seqNode);
    }
}

// ---------------------------------------------------------------- sequence node from its files

PVirtualNode TDmParse::AddSectionNode(TVirtualStringTree* tree, PVirtualNode parent, const TXmlNode& X,
                                      TSubmissionInfo* S, TSectionInfo*& section, PItemNodeInfo& record)
{
    PVirtualNode node = nullptr;
    record = AddRecordNode(tree, parent, node);
    // Read and adopted before the record is tested, so the section is set for the caller and owned
    // by the sequence even when null is returned for the node.
    section = S->AdoptSectionInfo(ReadSectionInfo(X, S));
    if (!record)
        return nullptr;
    // Sections right below a sequence node: their tag is their path.
    section->SetRelativePath(nullptr, section->TagName);
    record->NodeType = ntSection;
    record->SectionInfo = section;
    record->BelongToNode = node;
    record->BelongTovstTree = tree;
    return node;
}

// Fills a sequence node straight from its XML files: envelope nodes first, then module 1 from the
// regional file, then the other modules from the index. It follows the same steps as
// GetSubmissionInfoByBackboneInfo but creates nodes as it goes and leaves the sequence's
// SectionsList alone. Sections and leaves read on the way are adopted by the sequence.
void TDmParse::AddSubNodesToNode(TVirtualStringTree* tree, PVirtualNode N)
{
    if (!tree || !N)
        return;
    const PItemNodeInfo nodeRecord = tree->GetNodeData<TItemNodeInfo>(N);
    if (!nodeRecord || nodeRecord->NodeType != ntSubmission || !nodeRecord->SubmInfo)
        return;
    TSubmissionInfo* S = nodeRecord->SubmInfo;
    if (!S->BackboneInfo)
        return;
    TTreeBatch batch(tree);
    // Cleared at the start of the fill, so that what an earlier fill found on disk is not carried
    // into this one.
    m_folderListings.clear();
    m_resolvedFolders.clear();
    const TConfigItem* config = Config();
    const bool logical = config && config->ShowSectionInLogical;
    const QString appRegion = ApplicationInfo->Region;
    // The files read ahead for this fill, if any: the same documents, comments removed,
    // the leaves read as ReadLeafInfo reads them; freed on the workers afterwards.
    TSequencePrefetch::TFiles ahead;
    // Take receives a callback that processes pending events, so other code of the program can run
    // before it returns.
    if (m_fillsAhead)
        ahead = m_fillsAhead->Take(S->BackboneInfo->BackboneUrl, [this] { ProcessPendingEvents(); });
    // Remembers the parser's two borrowed pointers and restores them on every exit, the failed
    // load and exceptions included.
    struct TAheadScope
    {
        TDmParse& parser;
        TSequencePrefetch* prefetch;
        TSequencePrefetch::TFiles& files;
        TLeafDrafts* drafts;
        const QSet<QString>* existing;
        ~TAheadScope()
        {
            // The pointers are restored before anything is given away, because they may point into
            // the drafts and the set released below.
            parser.m_leafDrafts = drafts;
            parser.m_existingFiles = existing;
            if (prefetch) {
                prefetch->Dispose(std::move(files.Regional));
                prefetch->Dispose(std::move(files.Index));
            }
            // Found documents and drafts, which nothing here uses any more.
            if (files.ExistingFiles || files.Drafts) {
                // A lambda that captures a unique_ptr cannot be copied; holding both objects
                // through shared pointers makes this one copyable. The resets free the objects
                // when the task runs, even if a copy of the task lives on.
                auto found = std::make_shared<std::shared_ptr<QSet<QString>>>(std::move(files.ExistingFiles));
                auto drafts = std::make_shared<std::unique_ptr<TLeafDrafts>>(std::move(files.Drafts));
                parser.Releases().Add([found, drafts] {
                    found->reset();
                    drafts->reset();
                });
            }
        }
    } aheadScope{*this, m_fillsAhead.get(), ahead, m_leafDrafts, m_existingFiles};
    try {
        const bool indexRead = ahead.Index != nullptr;
        if (indexRead)
            m_existingFiles = ahead.ExistingFiles.get();
        // An own document is created only when none was read ahead, and the reference below hides
        // which of the two is in use. The nodes taken from it are valid until the end of the try
        // block.
        std::unique_ptr<TXmlDocument> ownIndex = indexRead ? nullptr : std::make_unique<TXmlDocument>();
        TXmlDocument& index = indexRead ? *ahead.Index : *ownIndex;
        if (!indexRead && !index.LoadFromFile(S->BackboneInfo->BackboneUrl)) {
            LogError(QStringLiteral("TDmParse.AddSubNodesToNode() error message: cannot read ")
                     + S->BackboneInfo->BackboneUrl);
            return;
        }
        TXmlNode I = index.DocumentElement();
        if (!(indexRead && ahead.Drafts))
            RemoveXMLComments(I);
        // Also stores the regional checksum in the sequence again.
        const QString R = getModule1FileName(I, S);
        const bool regionalRead = indexRead && ahead.Regional && ahead.RegionalPath == R;
        std::unique_ptr<TXmlDocument> ownRegional = regionalRead ? nullptr : std::make_unique<TXmlDocument>();
        TXmlDocument& regional = regionalRead ? *ahead.Regional : *ownRegional;
        // If the regional file is missing or cannot be loaded, the envelope and module-1 nodes are
        // left out and the modules of the index are still added.
        if (!R.isEmpty() && QFileInfo(R).isFile() && (regionalRead || regional.LoadFromFile(R))) {
            TXmlNode G = regional.DocumentElement();
            if (!(regionalRead && ahead.Drafts))
                RemoveXMLComments(G);
            const TRegionalShape shape = CheckRegionalStructure(G);
            // The version was stored when the sequence was read. Nodes appear in the order they
            // are added, so the envelope must come before the sections.
            if (!S->M1DTDVersion.trimmed().isEmpty())
                AddEnvelopeNodesByRegion(tree, N, S);
            if (shape.HasModule1) {
                if (appRegion != QLatin1String("jp")) {
                    if (shape.Module1Index < shape.ChildCount) {
                        const bool us33 = appRegion == QLatin1String("us")
                            && G.Attribute(QStringLiteral("dtd-version")) == QLatin1String("3.3");
                        // Passing true moves only the forms of applications whose number occurs in
                        // the application's folder name, whereas reading the sequence itself takes
                        // the forms of all applications. It has to precede AddSectionNode and the
                        // walk below, which read the changed document.
                        if (us33)
                            USFormsStep(G, true);
                        if (logical)
                            RestructureSectionLogical(G);
                        // The regional leaves read ahead hold while they stay where they were read
                        // (the US forms step moves leaves).
                        m_leafDrafts = regionalRead && !logical && appRegion != QLatin1String("us")
                                && RegionOfRootName(G.NodeName()) != QLatin1String("us")
                            ? ahead.Drafts.get()
                            : aheadScope.drafts;
                        const TXmlNode X = G.ChildElements().value(shape.Module1Index);
                        TSectionInfo* section = nullptr;
                        PItemNodeInfo record = nullptr;
                        // A null node means that no record could be made; the section's content is
                        // then skipped.
                        if (PVirtualNode node = AddSectionNode(tree, N, X, S, section, record))
                            AddLeafAndSectionNodes(tree, X, record, section, S, node);
                        // The regional drafts must not stay active for the jp branch or the index,
                        // which are read without them.
                        m_leafDrafts = aheadScope.drafts;
                    }
                } else {
                    // In the jp layout the content is the second child of the module-1 element. A
                    // missing one comes back as a null node and adds nothing.
                    const TXmlNode content = G.ChildElements().value(shape.Module1Index).ChildElements().value(1);
                    if (!content.IsNull())
                        AddJPModule1Nodes(tree, N, content, S);
                }
            }
        }
        // The backbone's leaves read ahead hold as long as their sections stay where they were.
        m_leafDrafts = indexRead && !logical ? ahead.Drafts.get() : aheadScope.drafts;
        if (logical)
            RestructureSectionLogical(I);
        for (const TXmlNode& child : I.ChildElements()) {
            // Module 1 was taken from the regional file above, so its link element is skipped,
            // here by name and not by position:
            // "m1-administrative-information-and-prescribing-information" is passed over, a name
            // starting with "m2" is kept.
            if (child.NodeName().toLower().startsWith(QLatin1String("m1")))
                continue;
            TSectionInfo* section = nullptr;
            PItemNodeInfo record = nullptr;
            if (PVirtualNode node = AddSectionNode(tree, N, child, S, section, record))
                AddLeafAndSectionNodes(tree, child, record, section, S, node);
        }
    } catch (const std::exception& e) {
        // Nodes added before the exception stay in the tree; the scopes above still restore the
        // pointers and end the tree update.
        LogRoutineError("TDmParse", "AddSubNodesToNode", e);
    } catch (...) {
        LogRoutineError("TDmParse", "AddSubNodesToNode", QStringLiteral("unknown error"));
    }
}

void TDmParse::AddLeafAndSectionNodes(TVirtualStringTree* tree, const TXmlNode& X, PItemNodeInfo PR,
                                      TSectionInfo* PS, TSubmissionInfo* S, PVirtualNode T)
{
    // Adds one node per child element of X below T and recurses into leaves and sections. PR is
    // the record the new nodes name as their parent; PS is the section that collects the children,
    // or null when none should.
    if (!tree || X.IsNull() || !S)
        return;
    // STF leaves become composite nodes in this one tree; in other trees they are added as
    // ordinary leaves.
    const bool sequenceView = tree == TreeServices().VSTeCTDSV;
    // Taken from T and not from PR, as the two can differ: for leaves nested in a leaf, T is the
    // outer leaf's node while PR is still the record of the section around it.
    const PItemNodeInfo parentRecord = tree->GetNodeData<TItemNodeInfo>(T);
    // Numbers the ordinary leaves among the children of X, starting again at 1 with each call. For
    // leaf, section, leaf the two leaves get 1 and 2; studies, sections and composite nodes use up
    // no number.
    int leafCounter = 1;
    // The children are walked in place: nothing below changes the siblings.
    for (xmlNode* raw = X.Raw()->children; raw; raw = raw->next) {
        if (raw->type != XML_ELEMENT_NODE)
            continue;
        const TXmlNode Y(raw);
        ProcessPendingEvents();
        if (WrittenNameIs(raw, "title"))
            continue;
        if (WrittenNameIs(raw, "study")) {
            // A study that cannot be parsed is skipped without leaving a node.
            TStudySection* study = ParseStudySection(Y, S);
            if (!study)
                continue;
            PVirtualNode node = nullptr;
            PItemNodeInfo record = AddRecordNode(tree, T, node);
            if (!record)
                return;
            record->NodeType = ntStudySection;
            record->BelongToNode = node;
            record->BelongTovstTree = tree;
            record->StudySection = study;
            record->ParentItemNodeInfo = PR;
            if (PS)
                PS->ChildECTDsList.Emplace(ntStudySection, study);
            // The study's leaves come from its own list, filled by ParseStudySection, so the walk
            // does not descend into the study element. Each leaf is also entered in
            // ChildECTDsList, the list AddTypedChildNodes walks for a study.
            for (TLeafInfo* leaf : study->StudyLeafList) {
                PVirtualNode leafNode = nullptr;
                PItemNodeInfo leafRecord = AddRecordNode(tree, node, leafNode);
                leafRecord->NodeType = ntLeaf;
                leafRecord->LeafInfo = leaf;
                leafRecord->ParentItemNodeInfo = record;
                leafRecord->BelongToNode = leafNode;
                leafRecord->BelongTovstTree = tree;
                study->ChildECTDsList.Emplace(ntLeaf, leaf);
            }
            continue;
        }
        if (WrittenNameIs(raw, "leaf")) {
            TLeafInfo* L = S->AdoptLeafInfo(ReadLeafInfo(Y, S));
            // For kr, a leaf that acts on an earlier one but names no file gets the name looked
            // up. With the operation "replace" and an empty modified_file the lookup runs; with
            // "new", or no operation at all, it does not.
            if (L->SubmInfo && L->SubmInfo->Region == QLatin1String("kr") && L->modified_file.isEmpty()
                && !L->operation.isEmpty() && L->operation != QLatin1String("new"))
                L->modified_file = GetKRLeafModifyFile(L);
            PVirtualNode node = nullptr;
            PItemNodeInfo record = AddRecordNode(tree, T, node);
            if (!record)
                return;
            // The composite node gets a dotted placeholder and stays collapsed instead of showing
            // its documents now. Sequences of region eu keep such leaves as ordinary ones.
            if (sequenceView && IsSTFLeafInfo(L) && S->Region != QLatin1String("eu")) {
                if (TSTFLeafInfo* F = ParseSTFLeafInfo(L->url, true)) {
                    F->LeafID = L->ID;
                    F->LeafOperation = L->operation;
                    F->STFLeafInfoList = GetLifecycleLeafList(L);
                    record->NodeType = ntSTFCompositeSection;
                    record->STFLeafInfo = F;
                    record->ParentItemNodeInfo = PR;
                    record->STFDocContentIndex = -1;
                    record->BelongToNode = node;
                    record->BelongTovstTree = tree;
                    AddTempLoadingNode(tree, node, true);
                    tree->SetExpanded(node, false);
                } else {
                    // The node is taken back when the STF file cannot be parsed. The null node
                    // then stops the descent below, while the leaf is still entered in the
                    // section's list.
                    tree->DeleteNode(node);
                    node = nullptr;
                }
            } else {
                record->NodeType = ntLeaf;
                record->LeafInfo = L;
                record->BelongToNode = node;
                record->BelongTovstTree = tree;
                record->ParentItemNodeInfo = PR;
                record->orderIndex = leafCounter++;
            }
            // Leaves nested in this one are added with a null PS, so the section's list holds the
            // outer leaf and not the inner ones.
            if (PS)
                PS->ChildECTDsList.Emplace(ntLeaf, L);
            // Leaves nested in a leaf (lifecycle view of merged documents).
            if (node)
                AddLeafAndSectionNodes(tree, Y, PR, nullptr, S, node);
            continue;
        }
        // a section
        PVirtualNode node = nullptr;
        PItemNodeInfo record = AddRecordNode(tree, T, node);
        if (!record)
            return;
        TSectionInfo* section = S->AdoptSectionInfo(ReadSectionInfo(Y, S));
        // Right below a sequence node the path is the section's own tag. Below another section it
        // is built on that section's path plus this one's segment, so the parent's path must
        // already be set; parents are handled before their children here.
        if (parentRecord && parentRecord->NodeType == ntSubmission)
            section->SetRelativePath(nullptr, section->TagName);
        else if (parentRecord && parentRecord->NodeType == ntSection && parentRecord->SectionInfo)
            section->SetRelativePath(parentRecord->SectionInfo, GetSectionPathSegment(section));
        section->parentSectionInfo = PS;
        // Marks the direct parent only. An empty section further down marks its own parent and is
        // not passed upwards.
        if (section->EmptySection && PS)
            PS->HasEmptySection = true;
        record->NodeType = ntSection;
        record->SectionInfo = section;
        record->BelongToNode = node;
        record->BelongTovstTree = tree;
        record->ParentItemNodeInfo = PR;
        if (PS)
            PS->ChildECTDsList.Emplace(ntSection, section);
        // Must follow the filling of the record: the nested call reads this node's type and
        // section from the tree to build the paths of its children.
        AddLeafAndSectionNodes(tree, Y, record, section, S, node);
    }
}

// ---------------------------------------------------------------- sequence node from the item list

void TDmParse::AddTypedChildNodes(TVirtualStringTree* tree, PVirtualNode parent,
                                  const TObjectList<TChildeCTDObj>& list)
{
    // Turns an item list into nodes in list order, descending into sections and studies. No file
    // is read and no object created; the records point to the objects the lists already refer to.
    for (const TChildeCTDObj* child : list) {
        if (!child || !child->objeCTD)
            continue;
        PVirtualNode node = nullptr;
        PItemNodeInfo record = AddRecordNode(tree, parent, node);
        if (!record)
            return;
        record->BelongToNode = node;
        record->BelongTovstTree = tree;
        record->NodeType = child->objType;
        // objType is the only hint to what objeCTD points to, so the casts below are valid only if
        // both were set together. A type without a case gets a node with its type and no object.
        switch (child->objType) {
        case ntSection: {
            auto* section = static_cast<TSectionInfo*>(child->objeCTD);
            record->SectionInfo = section;
            AddTypedChildNodes(tree, node, section->ChildECTDsList);
            break;
        }
        case ntStudySection: {
            auto* study = static_cast<TStudySection*>(child->objeCTD);
            record->StudySection = study;
            AddTypedChildNodes(tree, node, study->ChildECTDsList);
            break;
        }
        case ntLeaf:
            record->LeafInfo = static_cast<TLeafInfo*>(child->objeCTD);
            break;
        default:
            break;
        }
    }
}

// Fills a sequence node from the lists built by GetSubmissionInfoByBackboneInfo, in contrast to
// AddSubNodesToNode, which walks the XML. The files are read again only when NeedRebuildToc is set
// and the sequence has its backbone.
void TDmParse::AddSubNodesToSubmissionNode(TVirtualStringTree* tree, PVirtualNode N)
{
    if (!tree || !N)
        return;
    const PItemNodeInfo nodeRecord = tree->GetNodeData<TItemNodeInfo>(N);
    if (!nodeRecord || nodeRecord->NodeType != ntSubmission || !nodeRecord->SubmInfo)
        return;
    TSubmissionInfo* S = nodeRecord->SubmInfo;
    TTreeBatch batch(tree);
    if (NeedRebuildToc && S->BackboneInfo) {
        // The fresh sequence takes the old one's place in the application; the
        // old one stays alive in the arena for the records that still point to it.
        TApplicationInfo& A = *ApplicationInfo;
        const int index = A.GetIndexBySubmission(S);
        // Takes the old sequence out of the list but keeps it owned by this local, so S and its
        // BackboneInfo stay usable during the new read. An index below 0 means that the
        // application's list does not hold S, and nothing is taken out.
        std::unique_ptr<TSubmissionInfo> old = index >= 0 ? A.ExtractSubmissionByIndex(index) : nullptr;
        std::unique_ptr<TSubmissionInfo> fresh = GetSubmissionInfoByBackboneInfo(S->BackboneInfo);
        // On failure the old sequence returns to the same index, so the application is as it was;
        // the node gets no children in this call.
        if (!fresh) {
            if (old)
                A.SubmissionList.Insert(index, std::move(old));
            return;
        }
        fresh->SequenceNumber = S->SequenceNumber;
        // Taken before the unique pointer is moved away; the references below are switched to it.
        TSubmissionInfo* raw = fresh.get();
        // The same index keeps the sorted order of the list. A sequence that was not in the list
        // gives no place to insert at, so the application adopts the new one to keep it alive.
        if (old) {
            A.SubmissionList.Insert(index, std::move(fresh));
            A.Adopt(std::move(old));
        } else {
            A.Adopt(std::move(fresh));
        }
        // The current sequence, this node's record and the local S must all name the new object
        // before UpdateContexts runs and the nodes are built.
        if (SubmissionInfo == S)
            SubmissionInfo = raw;
        nodeRecord->SubmInfo = raw;
        S = raw;
        UpdateContexts();
    }
    // Uses the new sequence if one was read. The envelope nodes go in first so that they stand
    // above the sections.
    if (!S->M1DTDVersion.trimmed().isEmpty())
        AddEnvelopeNodesByRegion(tree, N, S);
    AddTypedChildNodes(tree, N, S->SectionsList);
}
