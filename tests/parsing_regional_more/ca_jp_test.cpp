// The Canadian and Japanese readers, and the Japanese content tree.

#include "regionalfixture.h"

#include "platform/virtualtree/virtualstringtree.h"

TEST_F(RegionalFixture, CanadianReaderByVersion)
{
    struct Case
    {
        const char* fixture;
        const char* rootVersion; // replaces the root's schema-version when set
        const char* version;
        const char* identifier;
        const char* type;
        const char* related;
    };
    const Case cases[] = {
        {"ca-2.2/ca-regional.xml", nullptr, "2.2", "e123456", "NDS", "0001,0002"},
        {"ca-1.0/ca-regional.xml", nullptr, "1.0", "123456", "SNDS", "0000"},
        {"ca-2.2/ca-regional.xml", "3.0", "3.0", "before", "before", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        S = std::make_unique<TSubmissionInfo>();
        Load(QString::fromLatin1(c.fixture));
        if (c.rootVersion)
            root.SetAttribute(QStringLiteral("schema-version"), QString::fromLatin1(c.rootVersion));
        S->SubmissionIdentifier = QStringLiteral("before");
        S->SubmissionType = QStringLiteral("before");
        ReadCARegional(*parser, first, S.get());
        EXPECT_EQ(S->M1DTDVersion, QString::fromLatin1(c.version));
        EXPECT_EQ(S->SubmissionIdentifier, QString::fromLatin1(c.identifier));
        EXPECT_EQ(S->SubmissionType, QString::fromLatin1(c.type));
        EXPECT_EQ(S->RelatedSeqNumberList.join(QLatin1Char(',')), QString::fromLatin1(c.related));
        ASSERT_TRUE(S->CAAdmin);
        const TCAAdmin& A = *S->CAAdmin;
        EXPECT_EQ(A.DossierIdentifier, S->SubmissionIdentifier);
        EXPECT_EQ(A.SubmissionType, S->SubmissionType);
        EXPECT_EQ(A.RelatedSequenceNumber, S->RelatedSeqNumberList);
    }
}

TEST_F(RegionalFixture, Canadian22FillsEveryField)
{
    Load(QStringLiteral("ca-2.2/ca-regional.xml"));
    ReadCARegional(*parser, first, S.get());
    const TCAAdmin& A = *S->CAAdmin;
    EXPECT_EQ(A.Applicant, QStringLiteral("Northwind Pharma Inc."));
    EXPECT_EQ(A.ProductName, QStringLiteral("Velorin"));
    EXPECT_EQ(A.DossierType, QStringLiteral("Pharmaceutical"));
    EXPECT_EQ(A.RegulatoryActivityLead, QStringLiteral("Pharmaceutical"));
    EXPECT_EQ(A.SequenceNumber, QStringLiteral("0003"));
    EXPECT_EQ(A.SequenceDescription, QStringLiteral("Response to clarification request"));
    EXPECT_EQ(S->ProductNameString, QStringLiteral("Velorin"));
    EXPECT_EQ(S->dossierType, QStringLiteral("Pharmaceutical"));

    // Older versions: the element walk with the submission date.
    S = std::make_unique<TSubmissionInfo>();
    Load(QStringLiteral("ca-1.0/ca-regional.xml"));
    ReadCARegional(*parser, first, S.get());
    EXPECT_EQ(S->CAAdmin->SubmissionDate, QStringLiteral("2011-05-17"));
    EXPECT_EQ(S->CAAdmin->SequenceNumber, QStringLiteral("0001"));
    EXPECT_EQ(S->CAAdmin->Applicant, QStringLiteral("Northwind Pharma Inc."));
}

namespace {

class JPFixture : public RegionalFixture
{
protected:
    void SetUp() override
    {
        RegionalFixture::SetUp();
        parser->ApplicationInfo->AppFolderName = QStringLiteral("APPF");
        backbone.seqFolderName = QStringLiteral("0007");
        S->BackboneInfo = &backbone;
        S->Region = QStringLiteral("jp");
    }
    TXmlNode ContentBlock() const
    {
        return root.ChildElements().value(1).ChildElements().value(1); // document / second block
    }
    TBackboneInfo backbone;
};

} // namespace

TEST_F(JPFixture, AdministrativeBlockIntoHeader)
{
    Load(QStringLiteral("jp-1.0/jp-regional-index.xml"));
    ReadJPRegional(*parser, root, S.get());
    const TJPHeader& H = *S->JPHeader;
    EXPECT_EQ(H.DocTitle, QStringLiteral("Velorin tablets new drug application"));
    EXPECT_EQ(H.DocID, QStringLiteral("JP-APP-0012"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0012"));
    EXPECT_EQ(H.AdminCaption, QStringLiteral("Administrative information"));
    EXPECT_EQ(H.SubmissionNumberCaption, QStringLiteral("Application number"));
    EXPECT_EQ(H.SubmissionNumber, QStringLiteral("APP-2020-777"));
    ASSERT_EQ(H.BrandNameList.Count(), 2);
    EXPECT_EQ(H.BrandNameList[1]->SequenceNumber, QStringLiteral("2"));
    EXPECT_EQ(H.BrandNameList[1]->BrandName, QStringLiteral("Velorin Tablets 20 mg"));
    ASSERT_EQ(H.CommonNameList.Count(), 1);
    EXPECT_EQ(H.CommonNameList[0]->GenericName, QStringLiteral("velorinib"));
    EXPECT_EQ(H.Applicant, QStringLiteral("Northwind Pharma K.K."));
    EXPECT_EQ(H.SubmissionDate, QStringLiteral("2020-04-01"));
    EXPECT_EQ(H.SubmTypeSequences, QStringLiteral("1| 2"));
    EXPECT_EQ(H.SubmissionType, QStringLiteral("new-active-ingredient| new-indication"));
    EXPECT_TRUE(H.BrandNameCaption.isEmpty());

    EXPECT_EQ(S->ApplicationNumber, QStringLiteral("APP-2020-777"));
    EXPECT_EQ(S->SubmissionIdentifier, H.DocTitle);
    EXPECT_EQ(S->Applicant, H.Applicant);
    EXPECT_EQ(S->SubmissionDate, H.SubmissionDate);
    EXPECT_EQ(S->SubmissionType, H.SubmissionType);
    EXPECT_EQ(parser->GetJPDocID(S.get()), QStringLiteral("JP-APP-0012"));
}

TEST_F(JPFixture, DocumentIdFromTheFoldersWithoutDocId)
{
    Load(QStringLiteral("jp-1.0/jp-regional-index.xml"));
    TXmlNode ident = root.FirstChildElement();
    ident.RemoveChild(ident.FirstChildElement(QStringLiteral("doc-id")));
    ReadJPRegional(*parser, root, S.get());
    EXPECT_EQ(S->JPHeader->DocID, QStringLiteral("APPF-0007"));
    EXPECT_EQ(S->SequenceNumber, QStringLiteral("0007"));

    // At the end an empty DocID becomes application number, "-", sequence number.
    S->JPHeader->DocID.clear();
    JPSequenceFixups(*parser, S.get(), false);
    EXPECT_EQ(S->JPHeader->DocID, QStringLiteral("APP-2020-777-0007"));
}

TEST_F(JPFixture, ModelWalkOfTheContentBlock)
{
    Load(QStringLiteral("jp-1.0/jp-regional-index.xml"));
    const QString file = RegionalData(QStringLiteral("jp-1.0/jp-regional-index.xml"));
    const TXmlNode content = ContentBlock();
    parser->BuildJPModule1Items(content, S.get());

    // m1 section, m1-1, its three leaves, m1-1-1 with its leaf, m1-2, the note leaf.
    ASSERT_EQ(S->ItemNodeInfoList.size(), 9);
    const TItemNodeInfo* top = S->ItemNodeInfoList[0];
    EXPECT_EQ(top->NodeType, ntSection);
    EXPECT_EQ(top->SectionInfo->TagName, QStringLiteral("m1"));
    EXPECT_EQ(top->SectionInfo->FriendlyName, QStringLiteral("Module 1"));
    ASSERT_EQ(S->SectionsList.Count(), 1);

    const TItemNodeInfo* m11 = S->ItemNodeInfoList[1];
    EXPECT_EQ(m11->NodeType, ntSection);
    EXPECT_EQ(m11->docType, dtOTHER);
    EXPECT_EQ(m11->ParentItemNodeInfo, top);
    EXPECT_EQ(m11->SectionInfo->parentSectionInfo, top->SectionInfo);
    EXPECT_TRUE(m11->SectionInfo->RelativePath().isEmpty());

    const TLeafInfo* toc = S->ItemNodeInfoList[2]->LeafInfo;
    ASSERT_TRUE(toc);
    EXPECT_EQ(toc->title, QStringLiteral("Table of contents of module 1"));
    EXPECT_EQ(toc->operation, QStringLiteral("new"));
    EXPECT_EQ(toc->checksum, QStringLiteral("0a1b2c"));
    EXPECT_EQ(toc->checksum_type, QStringLiteral("md5"));
    EXPECT_EQ(toc->containerFile, file);
    EXPECT_EQ(toc->OwnerFileName, file);
    EXPECT_EQ(toc->SectionNodeName, QStringLiteral("content-block"));
    EXPECT_EQ(toc->Status, 254);
    EXPECT_EQ(toc->SubmInfo, S.get());
    // The reference wins over abs_url.
    EXPECT_EQ(toc->url, RegionalData(QStringLiteral("jp-1.0/m1/jp/toc.pdf")));
    EXPECT_EQ(toc->OriginalURL, toc->url);

    const TLeafInfo* doc = S->ItemNodeInfoList[3]->LeafInfo;
    EXPECT_EQ(doc->title, QStringLiteral("m1/jp/doc.pdf")); // no backslash or colon
    const TLeafInfo* letter = S->ItemNodeInfoList[4]->LeafInfo;
    EXPECT_EQ(letter->title, QStringLiteral("letter.pdf"));
    EXPECT_EQ(letter->modified_file, QStringLiteral("../0000/m1/jp/letter.pdf"));

    const TItemNodeInfo* m12 = S->ItemNodeInfoList[7];
    EXPECT_EQ(m12->SectionInfo->TagName, QStringLiteral("m1-2"));
    EXPECT_TRUE(m12->SectionInfo->EmptySection);
    EXPECT_TRUE(top->SectionInfo->HasEmptySection);
    EXPECT_FALSE(m11->SectionInfo->HasEmptySection);

    const TLeafInfo* note = S->ItemNodeInfoList[8]->LeafInfo;
    EXPECT_EQ(note->url, QStringLiteral("/elsewhere/note.pdf")); // no reference: abs_url kept
    EXPECT_TRUE(note->relativePath.isEmpty());

    // Children of m1: m1-1, m1-2 and the note.
    ASSERT_EQ(top->SectionInfo->ChildECTDsList.Count(), 3);
    EXPECT_EQ(top->SectionInfo->ChildECTDsList[2]->objType, ntLeaf);
    // The element now carries its container.
    EXPECT_EQ(content.SelectSingleNode(QStringLiteral("content-block/doc-content")).Attribute(QStringLiteral("container_file")),
              file);
}

TEST_F(JPFixture, TreeWalkNumbersLeavesAndNestsPaths)
{
    Load(QStringLiteral("jp-1.0/jp-regional-index.xml"));
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    PVirtualNode seq = tree.AddChild(nullptr);
    TItemNodeInfo* seqRecord = tree.GetNodeData<TItemNodeInfo>(seq);
    seqRecord->NodeType = ntSubmission;
    seqRecord->SubmInfo = S.get();
    TSectionInfo parentSection;

    // The document element: its content blocks go under the sequence node.
    const TXmlNode document = root.ChildElements().value(1);
    parser->AddJPContentToTree(&tree, document, seqRecord, &parentSection, S.get(), seq);

    QList<PVirtualNode> blocks;
    for (PVirtualNode c = tree.GetFirstChild(seq); c; c = tree.GetNextSibling(c))
        blocks << c;
    ASSERT_EQ(blocks.size(), 2); // admin, m1
    PVirtualNode m1Node = blocks[1];
    TItemNodeInfo* m1Rec = tree.GetNodeData<TItemNodeInfo>(m1Node);
    EXPECT_EQ(m1Rec->SectionInfo->RelativePath(), QStringLiteral("m1"));
    EXPECT_EQ(m1Rec->ParentItemNodeInfo, seqRecord);
    EXPECT_EQ(m1Rec->BelongToNode, m1Node);
    EXPECT_EQ(m1Rec->BelongTovstTree, &tree);
    EXPECT_EQ(m1Rec->SectionInfo->parentSectionInfo, &parentSection);
    EXPECT_EQ(parentSection.ChildECTDsList.Count(), 2);

    PVirtualNode m11 = tree.GetFirstChild(m1Node);
    TItemNodeInfo* m11Rec = tree.GetNodeData<TItemNodeInfo>(m11);
    EXPECT_EQ(m11Rec->SectionInfo->RelativePath(), QStringLiteral("m1/m1-1"));
    QList<int> order;
    QList<TNodeType> types;
    for (PVirtualNode c = tree.GetFirstChild(m11); c; c = tree.GetNextSibling(c)) {
        types << tree.GetNodeData<TItemNodeInfo>(c)->NodeType;
        order << tree.GetNodeData<TItemNodeInfo>(c)->orderIndex;
    }
    EXPECT_EQ(types, (QList<TNodeType>{ntLeaf, ntLeaf, ntLeaf, ntSection}));
    EXPECT_EQ(order, (QList<int>{1, 2, 3, 0}));
    PVirtualNode m111 = tree.GetLastChild(m11);
    EXPECT_EQ(tree.GetNodeData<TItemNodeInfo>(m111)->SectionInfo->RelativePath(), QStringLiteral("m1/m1-1/m1-1-1"));
    EXPECT_EQ(tree.GetNodeData<TItemNodeInfo>(tree.GetFirstChild(m111))->orderIndex, 1);
    // m1-2 is empty: m1 has an empty section.
    EXPECT_TRUE(m1Rec->SectionInfo->HasEmptySection);
    tree.Clear();
}

TEST_F(JPFixture, SectionNodeHookForTheContentElement)
{
    Load(QStringLiteral("jp-1.0/jp-regional-index.xml"));
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    PVirtualNode seq = tree.AddChild(nullptr);
    tree.GetNodeData<TItemNodeInfo>(seq)->NodeType = ntSubmission;
    parser->AddJPModule1Nodes(&tree, seq, ContentBlock(), S.get());
    PVirtualNode top = tree.GetFirstChild(seq);
    ASSERT_TRUE(top);
    TItemNodeInfo* rec = tree.GetNodeData<TItemNodeInfo>(top);
    EXPECT_EQ(rec->NodeType, ntSection);
    EXPECT_EQ(rec->SectionInfo->TagName, QStringLiteral("m1"));
    EXPECT_FALSE(rec->ParentItemNodeInfo);
    EXPECT_EQ(tree.ChildCount(top), 3); // m1-1, m1-2, the note
    tree.Clear();
}
