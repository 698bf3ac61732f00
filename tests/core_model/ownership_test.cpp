// Who frees what: holders free their lists, not the shared objects; the
// application frees its sequences and its arena; the backbone manager keeps
// retired backbones until asked. Counting subclasses show each destruction;
// the sanitizer build (CORVANE_SANITIZE) shows leaks and double frees.
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/model/stfmodel.h"

#include <gtest/gtest.h>

namespace {

// Counts destructions of Counted objects and nothing else. Plain holders and stack objects of the
// base types do not change it, so a test chooses what to observe by choosing the type it creates.
int g_freed = 0;

// Adds a counting destructor to a model class. The override keyword makes the compiler reject a
// Base without a virtual destructor, and that virtual destructor is what lets an owner holding a
// Base pointer still reach the count.
template <class Base>
struct Counted : Base
{
    ~Counted() override { ++g_freed; }
};

using CCategory = Counted<TSTFCategory>;
using CProperty = Counted<TSTFProperty>;
using CFileTag = Counted<TSTFFileTag>;
using CDocContent = Counted<TSTFDocContent>;
using CContentBlock = Counted<TSTFContentBlock>;
using CSTFLeafInfo = Counted<TSTFLeafInfo>;
using CStudySection = Counted<TStudySection>;
using CLeaf = Counted<TLeafInfo>;
using CSection = Counted<TSectionInfo>;
using CSubmission = Counted<TSubmissionInfo>;
using CEnvelope = Counted<TEnvelopeRecord>;
using CBackbone = Counted<TBackboneInfo>;
using CTitleLang = Counted<TNodeTitleLanguage>;

class OwnershipTest : public ::testing::Test
{
protected:
    // The counter is global to the program, so without this reset one test would start with the
    // destructions of the one before it.
    void SetUp() override { g_freed = 0; }
};

} // namespace

TEST_F(OwnershipTest, DestroyingStudyHoldersLeavesSharedObjectsAlive)
{
    TApplicationInfo app;
    // Own creates the object in the application's arena and returns a plain pointer. The five
    // objects made here are the ones expected in OwnedObjectCount and in the final count.
    auto* cat = app.Own<CCategory>();
    auto* prop = app.Own<CProperty>();
    auto* tag = app.Own<CFileTag>();
    auto* doc = app.Own<CDocContent>();
    auto* block = app.Own<CContentBlock>();
    TLeafInfo leaf;
    tag->STFPropertyList << prop;
    doc->STFPropertyList << prop;
    doc->STFFileTagList << tag;
    // The block lists doc and doc points back to the block, which forms a cycle. It causes no
    // trouble because both links are plain pointers: the arena frees each object once, and neither
    // frees the other.
    doc->ParentContentBlock = block;
    doc->LinkLeafInfo = &leaf;
    block->STFPropertyList << prop;
    block->STFFileTagList << tag;
    block->STFDocContentList << doc;
    {
        // The holders in this block are of the plain, uncounted types. When the block ends they
        // are destroyed, so a count that rises above zero could come only from a shared object
        // that a holder wrongly freed.
        auto stf = std::make_unique<TSTFLeafInfo>();
        stf->STFCategoryList << cat;
        stf->STFDocContentList << doc;
        stf->STFContentBlockList << block;
        // A caller's list replaces the empty one; destroying frees only the list.
        stf->STFLeafInfoList = QList<TLeafInfo*>{&leaf};
        auto study = std::make_unique<TStudySection>();
        study->STFCategoryList << cat;
        study->StudyLeafList << &leaf;
        // Emplace makes a small entry that the list owns, and the entry points at the leaf. The
        // leaf lives on the stack, so freeing it with the entry would be an error that the
        // sanitizer build reports.
        study->ChildECTDsList.Emplace(ntLeaf, &leaf);
        auto holderTag = std::make_unique<TSTFFileTag>();
        holderTag->STFPropertyList << prop;
        auto holderDoc = std::make_unique<TSTFDocContent>();
        holderDoc->STFFileTagList << tag;
        holderDoc->STFPropertyList << prop;
        auto holderBlock = std::make_unique<TSTFContentBlock>();
        holderBlock->STFDocContentList << doc;
        holderBlock->STFContentBlockList << block;
    }
    EXPECT_EQ(g_freed, 0);
    EXPECT_EQ(tag->STFPropertyList.first(), prop);
    EXPECT_EQ(app.OwnedObjectCount(), 5);
    app.Clear();
    EXPECT_EQ(g_freed, 5);
    EXPECT_EQ(app.OwnedObjectCount(), 0);
}

TEST_F(OwnershipTest, StudySectionFreesItsChildEntriesNotTheLeaves)
{
    TSubmissionInfo seq;
    // The sequence takes the leaf and returns a plain pointer to it. As the sequence is declared
    // outside the block, the leaf outlives the study that refers to it.
    auto* leaf = seq.AdoptLeafInfo(std::make_unique<CLeaf>());
    {
        CStudySection study;
        study.StudyLeafList << leaf;
        study.ChildECTDsList.Emplace(ntLeaf, leaf);
        // The same leaf is entered twice on purpose of the check: the study must free two separate
        // entries and leave the one leaf alone.
        study.ChildECTDsList.Emplace(ntLeaf, leaf);
        leaf->StudySection = &study;
        // Cleared before the block ends, because the study is about to be destroyed and the leaf
        // would otherwise keep a dangling pointer to it.
        leaf->StudySection = nullptr;
    }
    EXPECT_EQ(g_freed, 1); // the study only
    EXPECT_EQ(seq.OwnedLeaves.Count(), 1);
}

TEST_F(OwnershipTest, TopLevelDocContentHasNoParentBlock)
{
    TSTFDocContent doc;
    EXPECT_EQ(doc.ParentContentBlock, nullptr);
    EXPECT_EQ(doc.ActiveSTFFileTag, nullptr);
    EXPECT_EQ(doc.LinkLeafInfo, nullptr);
    TSTFLeafInfo stf;
    EXPECT_FALSE(stf.GotDetailInfo);
    EXPECT_TRUE(stf.STFCategoryList.isEmpty() && stf.STFLeafInfoList.isEmpty());
}

TEST_F(OwnershipTest, SameCategoryNeedsAllThreeTextsCaseSensitively)
{
    TSTFCategory a, b;
    a.Name = b.Name = "species";
    a.InfoType = b.InfoType = "ich";
    a.Value = "rat";
    b.Value = "rat";
    EXPECT_TRUE(a.IsSameCategory(b));
    b.Value = "Rat";
    EXPECT_FALSE(a.IsSameCategory(b));
    // The value is put back before InfoType is changed, so the last comparison differs in one text
    // and the result can be traced to InfoType.
    b.Value = "rat";
    b.InfoType = "us";
    EXPECT_FALSE(a.IsSameCategory(b));
}

TEST_F(OwnershipTest, SequenceFreesWhatItOwnsNotWhatItRefersTo)
{
    TApplicationInfo app;
    // The study belongs to the application's arena and the backbone to the stack. The sequence
    // built below refers to both, and both must survive when it is freed.
    auto* study = app.Own<CStudySection>();
    TBackboneInfo backbone;
    {
        auto seq = std::make_unique<TSubmissionInfo>();
        seq->BackboneInfo = &backbone;
        auto* sec = seq->AdoptSectionInfo(std::make_unique<CSection>());
        auto* child = seq->AdoptSectionInfo(std::make_unique<CSection>());
        auto* leaf = seq->AdoptLeafInfo(std::make_unique<CLeaf>());
        // The section entries point at a child section, a leaf and a study with different owners.
        // Destroying an entry must free none of them: sections and leaf are released through the
        // sequence's own lists, the study through the arena.
        sec->ChildECTDsList.Emplace(ntSection, child);
        sec->ChildECTDsList.Emplace(ntStudySection, study);
        child->ChildECTDsList.Emplace(ntLeaf, leaf);
        child->parentSectionInfo = sec;
        sec->PropertyValueObjectList.Emplace("country", "Country", "de");
        seq->SectionsList.Emplace(ntSection, sec);
        leaf->SubmInfo = seq.get();
        leaf->StudySection = study;
        TEnvelopeRecord* env = seq->EnvelopeList.Add(std::make_unique<CEnvelope>());
        seq->EuEnvelopeList << env; // the same record again, as a reference
        PItemNodeInfo r = seq->AddItemNodeInfo();
        r->NodeType = ntSection;
        r->SectionInfo = sec;
        PItemNodeInfo l = seq->AddItemNodeInfo();
        l->NodeType = ntLeaf;
        l->LeafInfo = leaf;
        l->ParentItemNodeInfo = r;
        // A successful add empties seq and passes ownership to the application, so the end of the
        // block destroys nothing and the count is still zero.
        ASSERT_TRUE(app.AddToSubmissionList(seq));
    }
    EXPECT_EQ(g_freed, 0);
    app.ClearSubmissionList();
    EXPECT_EQ(g_freed, 4); // two sections, one leaf, one envelope record (once)
    app.Clear();
    EXPECT_EQ(g_freed, 5); // and the study of the arena
}

TEST_F(OwnershipTest, ClearingTheApplicationFreesEverything)
{
    TApplicationInfo app;
    app.Region = "eu";
    app.RegionDtdVersion = "3.0.4";
    app.Caption = "App";
    app.MaxSeqNum = "0002";
    app.FolderName = "f";
    app.DrugNames = "d";
    app.MaxRegionalDTDVersion = "3.0.4";
    app.IsMixedDtd = true;
    app.ContainsUS33Sequence = true;
    app.AppFolderName = "kept";
    auto* e = new TCodeDisplay("cp", "Centralised");
    // This entry is used after Clear to show that the code lists are kept. It is stored under "cp"
    // and later found with "CP", so the lookup ignores case.
    app.AllApplicationTypes.AddObject("cp", e);
    for (const char* n : {"0000", "0001", "0002"}) {
        std::unique_ptr<TSubmissionInfo> s = std::make_unique<CSubmission>();
        s->SequenceNumber = QString::fromLatin1(n);
        s->AdoptLeafInfo(std::make_unique<CLeaf>());
        ASSERT_TRUE(app.AddToSubmissionList(s));
    }
    app.Own<CCategory>();
    // The pointer has the base type while the object is a counted one, so its destruction is seen
    // only if the arena deletes it through the virtual destructor.
    app.Adopt(std::unique_ptr<TSTFFileTag>(new CFileTag));
    app.Clear();
    // Three sequences, one leaf in each of them, and the two arena objects, which makes eight
    // destructions.
    EXPECT_EQ(g_freed, 3 + 3 + 2);
    EXPECT_EQ(app.GetSubmissionCount(), 0);
    EXPECT_FALSE(app.IsMixedDtd);
    EXPECT_FALSE(app.ContainsUS33Sequence);
    EXPECT_TRUE(app.Region.isEmpty() && app.RegionDtdVersion.isEmpty() && app.Caption.isEmpty());
    EXPECT_TRUE(app.MaxSeqNum.isEmpty() && app.FolderName.isEmpty() && app.DrugNames.isEmpty());
    EXPECT_TRUE(app.MaxRegionalDTDVersion.isEmpty());
    // Set again by the folder scan; the code lists keep their entries until reloaded.
    EXPECT_EQ(app.AppFolderName, "kept");
    EXPECT_EQ(app.GetApplicationTypeDisplay("CP"), "Centralised");
}

// Clear is not called here. The destructor alone has to release both the listed sequence and the
// arena object.
TEST_F(OwnershipTest, DestroyingTheApplicationFreesEverything)
{
    {
        TApplicationInfo app;
        std::unique_ptr<TSubmissionInfo> s = std::make_unique<CSubmission>();
        s->SequenceNumber = "0000";
        app.AddToSubmissionList(s);
        app.Own<CDocContent>();
    }
    EXPECT_EQ(g_freed, 2);
}

TEST_F(OwnershipTest, RefusedAndExtractedSequencesStayWithTheCaller)
{
    TApplicationInfo app;
    std::unique_ptr<TSubmissionInfo> a = std::make_unique<CSubmission>();
    a->SequenceNumber = "0003";
    std::unique_ptr<TSubmissionInfo> b = std::make_unique<CSubmission>();
    b->SequenceNumber = "0003";
    ASSERT_TRUE(app.AddToSubmissionList(a));
    // Both sequences carry the number 0003, so the second is refused and b keeps its object.
    // ExtractSubmissionByIndex then hands the first one back, which leaves Clear with nothing to
    // free; the two resets do the counted destructions.
    ASSERT_FALSE(app.AddToSubmissionList(b));
    std::unique_ptr<TSubmissionInfo> back = app.ExtractSubmissionByIndex(0);
    app.Clear();
    EXPECT_EQ(g_freed, 0);
    b.reset();
    back.reset();
    EXPECT_EQ(g_freed, 2);
}

TEST_F(OwnershipTest, SequenceStartValues)
{
    TSubmissionInfo s;
    EXPECT_EQ(s.InProcessType, iptNormal);
    EXPECT_EQ(s.ViewType, vtCurrent);
    EXPECT_TRUE(s.ShowCoverLetterMenu);
    EXPECT_TRUE(s.ShowAppForms);
    // The first four parts exist from construction on, but KRAdmin and EAEUSubmInfo start as null.
    // Code that reads these two has to allow for that.
    EXPECT_NE(s.JPHeader, nullptr);
    EXPECT_NE(s.TWEnvelope, nullptr);
    EXPECT_NE(s.USAdmin, nullptr);
    EXPECT_NE(s.CAAdmin, nullptr);
    EXPECT_EQ(s.KRAdmin, nullptr);
    EXPECT_EQ(s.EAEUSubmInfo, nullptr);
    EXPECT_TRUE(s.SequenceDescription.isEmpty());
    TSectionInfo sec;
    // Starts at -1, not 0, so a section without an assigned position differs from one at position
    // 0.
    EXPECT_EQ(sec.SortingIndex, -1);
    EXPECT_FALSE(sec.IsM1SectionNode || sec.EmptySection || sec.HasEmptySection);
    EXPECT_TRUE(sec.EAEU().EAEUFileTypeCode.isNull() && sec.EAEU().EAEULeafList.isEmpty());
    EXPECT_FALSE(sec.HasEAEU());
    TLeafInfo leaf;
    EXPECT_EQ(leaf.Status, 254);
    EXPECT_FALSE(leaf.referSameFile);
    EXPECT_TRUE(leaf.relativePath.isEmpty() && leaf.SectionSpecificCountry.isEmpty());
    EXPECT_EQ(leaf.EAEU().EAEULeafNodeLevel, 0);
    EXPECT_EQ(leaf.EAEU().EAEUOrderIndex, 0);
    EXPECT_EQ(leaf.EAEU().Parent, nullptr);
    // isNull is stricter than isEmpty for a QString: it holds for a text that was not set, and
    // fails for one set to "".
    EXPECT_TRUE(leaf.EAEU().DocId.isNull() && leaf.EAEU().SubmissionSequence.isNull());
    EXPECT_FALSE(leaf.HasEAEU()); // reading makes no EAEU part
    EXPECT_EQ(leaf.ChecksumVerifyStatus, cvsUnverified);
    TBackboneInfo b;
    EXPECT_TRUE(b.SequenceNumDescInPrimary.isEmpty() && b.PrimaryApplicationRoot.isEmpty());
    EXPECT_FALSE(b.EAEUParsed);
    TBackboneInfoManager m;
    EXPECT_FALSE(m.IsZip);
    EXPECT_FALSE(m.isCroatia);
    EXPECT_TRUE(m.EctdFolderName.isEmpty() && m.SecureContentURL.isEmpty());
    TNodeTitleLanguage t;
    // No language is selected at the start. A value of 0 would already point at the first entry of
    // a list that is still empty.
    EXPECT_EQ(t.SelectLangIndex, -1);
    EXPECT_EQ(t.LangListCount, 0);
    EXPECT_EQ(t.Reminder, "1");
}

// A leaf's or section's EAEU fields are its own: setting them on one leaves the
// empty reading of every other as it was.
TEST_F(OwnershipTest, LeafEAEUFieldsBelongToTheirLeaf)
{
    TLeafInfo a, b;
    a.EditEAEU().DocId = "D-1";
    a.EditEAEU().EAEULeafNodeLevel = 2;
    a.EditEAEU().Parent = &b;
    EXPECT_TRUE(a.HasEAEU());
    EXPECT_EQ(a.EAEU().DocId, "D-1");
    EXPECT_EQ(a.EAEU().EAEULeafNodeLevel, 2);
    EXPECT_EQ(a.EAEU().Parent, &b);
    EXPECT_FALSE(b.HasEAEU());
    // This read comes after the edits of a. It would fail if records without an EAEU part shared
    // one empty value and an edit wrote into that shared value instead of into a part of its own.
    EXPECT_TRUE(b.EAEU().DocId.isEmpty());
    EXPECT_EQ(b.EAEU().EAEULeafNodeLevel, 0);
    EXPECT_EQ(b.EAEU().Parent, nullptr);
    EXPECT_TRUE(TLeafInfo().EAEU().DocId.isEmpty());
    TSectionInfo s, t;
    s.EditEAEU().EAEUFileTypeCode = "1008";
    s.EditEAEU().EAEULeafList << &a;
    EXPECT_EQ(s.EAEU().EAEUFileTypeCode, "1008");
    EXPECT_EQ(s.EAEU().EAEULeafList, QList<TLeafInfo*>{&a});
    EXPECT_FALSE(t.HasEAEU());
    EXPECT_TRUE(t.EAEU().EAEUFileTypeCode.isEmpty() && t.EAEU().EAEULeafList.isEmpty());
}

TEST_F(OwnershipTest, BackboneManagerKeepsRetiredBackbonesUntilAsked)
{
    TBackboneInfoManager m;
    TBackboneInfo* a = m.AddToBackboneInfoList(std::make_unique<CBackbone>());
    TBackboneInfo* b = m.AddToBackboneInfoList(std::make_unique<CBackbone>());
    TBackboneInfo* c = m.AddToBackboneInfoList(std::make_unique<CBackbone>());
    // Marks c as still in use. This pointer, not the list, is what keeps c alive when the retired
    // backbones are freed further down.
    m.SingleBackboneInfo = c;
    EXPECT_EQ(m.GetBackboneInfoCount(), 3);
    EXPECT_EQ(m.GetBackboneInfoByIndex(1), b);
    // The index equals the count, one past the last entry, and gives null instead of reading
    // beyond the list.
    EXPECT_EQ(m.GetBackboneInfoByIndex(3), nullptr);
    // Takes the entry out of the list but not out of memory. The later entries move down by one,
    // so b is now found at index 0, while a is still owned by the manager.
    m.DeleteBackboneInfoIndex(0);
    EXPECT_EQ(g_freed, 0);
    EXPECT_EQ(m.GetBackboneInfoByIndex(0), b);
    m.ClearBackboneInfoList();
    EXPECT_EQ(g_freed, 0);
    EXPECT_EQ(m.GetBackboneInfoCount(), 0);
    // A sequence read from a retired backbone may still point at it.
    a->seqFolderName = "0000/";
    TBackboneInfo* d = m.AddToBackboneInfoList(std::make_unique<CBackbone>());
    // The owned count covers listed and retired backbones together: a, b and c are retired and d
    // is listed. After two are freed, c and d remain.
    EXPECT_EQ(m.OwnedBackboneCount(), 4);
    // After the application was cleared: a and b go, c (SingleBackboneInfo) and d stay.
    EXPECT_EQ(m.FreeRetiredBackbones(), 2);
    EXPECT_EQ(g_freed, 2);
    EXPECT_EQ(m.OwnedBackboneCount(), 2);
    EXPECT_EQ(m.GetBackboneInfoByIndex(0), d);
    EXPECT_EQ(m.SingleBackboneInfo, c);
}

TEST_F(OwnershipTest, BackboneManagerFreesAllAtTheEnd)
{
    {
        TBackboneInfoManager m;
        m.AddToBackboneInfoList(std::make_unique<CBackbone>());
        m.AddToBackboneInfoList(std::make_unique<CBackbone>());
        // Moves two backbones to the retired ones before a third is added, so the destructor has
        // to free both kinds. With the title language that makes four.
        m.ClearBackboneInfoList();
        m.AddToBackboneInfoList(std::make_unique<CBackbone>());
        m.AddToNodeTitleLangList(std::make_unique<CTitleLang>());
    }
    EXPECT_EQ(g_freed, 4);
}

TEST_F(OwnershipTest, TitleLanguagesSharedWithTheConfiguration)
{
    TBackboneInfoManager m;
    auto lang = std::make_unique<CTitleLang>();
    lang->Region = "EU";
    lang->LangList.Emplace("en", "/p/system/NodeTitle/EU/en.xml");
    lang->LangList.Emplace("de", "/p/system/NodeTitle/EU/de.xml");
    TNodeTitleLanguage* eu = m.AddToNodeTitleLangList(std::move(lang));
    auto jp = std::make_unique<CTitleLang>();
    jp->Region = "JP";
    m.AddToNodeTitleLangList(std::move(jp));
    EXPECT_EQ(m.GetNodeTitleLang("eu"), eu);
    EXPECT_EQ(m.GetNodeTitleLang("EU"), eu);
    EXPECT_EQ(m.GetNodeTitleLang("us"), nullptr);
    {
        TConfigItem config(QLocale::c());
        // The configuration stores the same pointers that the manager owns. Freeing its whole list
        // at the end of the block would destroy the two counted languages here and again in the
        // manager.
        for (TNodeTitleLanguage* e : m.NodeTitleLangList)
            config.TocLangSettingList.append(e); // the same objects, not copies
        config.NewTocLangSetting()->Region = "CA";
    }
    EXPECT_EQ(g_freed, 0); // the configuration freed only its own entry (not counted)
    EXPECT_EQ(eu->LangList.Count(), 2);
    EXPECT_EQ(eu->LangList[1]->LangCode, "de");
    // Clearing the list ends the lookups by region but destroys no language object, as the
    // unchanged count shows.
    m.ClearNodeTitleLangList();
    EXPECT_EQ(g_freed, 0);
    EXPECT_EQ(m.GetNodeTitleLang("EU"), nullptr);
}

// The two entries are of an uncounted type, so this test checks their number. Whether they are
// released with the configuration shows up in the sanitizer build.
TEST_F(OwnershipTest, ConfigurationOwnsCachedEntries)
{
    TConfigItem config(QLocale::c());
    config.CachedInfoList.Emplace()->EctdNum = "123";
    config.CachedInfoList.Emplace()->EctdNum = "456";
    EXPECT_EQ(config.CachedInfoList.Count(), 2);
}
