// Enumerations, the node record and the holder classes.
#include "core/model/applicationinfo.h"
#include "core/model/defineunit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

// Ordinals other code stores and compares.
static_assert(ntApplication == 0 && ntCurrent == 1 && ntSubmission == 2 && ntSection == 3 && ntLeaf == 4);
// These checks run in the compiler, not in the test run: if ntSTFRoot moved from 8 to 9, this file
// would stop building before any test could start.
static_assert(ntTempLoading == 7 && ntSTFRoot == 8 && ntStudySection == 12 && ntCategory == 14);
static_assert(ntPhysicalNeES == 18 && ntNeeSSubmission == 20 && ntMetaData == 23 && ntMetadataRoot == 24);
static_assert(btApplication == 0 && btSubmission == 1 && btNeeSApp == 2 && btNeeSSubm == 3 && btNone == 4);
static_assert(vtCurrentView == 0 && vtSequenceView == 3);
static_assert(ptWWW == 0 && ptNone == 3);
static_assert(cvsUnverified == 0 && cvsVerifiedSucc == 3 && cvsVerifiedFailed == 4);
static_assert(dtPDF == 0 && dtXML == 2 && dtXPT == 6 && dtOTHER == 7);
static_assert(lmCascade == 0 && lmDoNotCascade == 1);
static_assert(stSequence == 0 && stDate == 1 && vtCurrent == 0 && vtCommon == 1);
static_assert(iptNormal == 0 && iptInProcess == 1);
static_assert(oltDefault == 0 && oltLeafTitle == 2 && olsTagName == 1 && ltFolder == 0 && ltFile == 1);
static_assert(altRecent == 2 && optUpdateFavorites == 2 && cvtSTF == 1 && sftEdit == 2 && atDeleted == 2 && wiCategory == 1);
// Pins the storage size as well as the values. An enumeration with int as its underlying type
// would usually take four bytes and fail here.
static_assert(sizeof(TNodeType) == 1 && sizeof(TBackboneType) == 1 && sizeof(TWhoIsOnTop) == 1);

namespace {

// Uses EXPECT rather than ASSERT, so one run reports all the fields that differ. A failure names a
// line in this helper, not the test that called it, so look at the running test's name to find the
// record.
void ExpectZeroFilled(const TItemNodeInfo& r)
{
    EXPECT_EQ(r.NodeType, ntApplication);
    EXPECT_EQ(r.docType, dtPDF);
    EXPECT_EQ(r.AppInfo, nullptr);
    EXPECT_EQ(r.SubmInfo, nullptr);
    EXPECT_EQ(r.SectionInfo, nullptr);
    EXPECT_EQ(r.LeafInfo, nullptr);
    EXPECT_EQ(r.MetaDataInfo, nullptr);
    EXPECT_EQ(r.STFLeafInfo, nullptr);
    EXPECT_EQ(r.PhysicsFolderInfo, nullptr);
    EXPECT_EQ(r.PhysicsFileInfo, nullptr);
    EXPECT_EQ(r.TempLoadingObject, nullptr);
    EXPECT_EQ(r.ParentItemNodeInfo, nullptr);
    EXPECT_FALSE(r.NeedFreeManually);
    EXPECT_EQ(r.STFDocContentIndex, 0);
    EXPECT_EQ(r.STFFileTagIndex, 0);
    EXPECT_EQ(r.StudySection, nullptr);
    // Study() is called here on a record that holds no study part and must still return something
    // readable with empty texts and null pointers. These reads come before the HasStudy check
    // below on purpose of order: that check then also shows that reading did not create the part.
    EXPECT_TRUE(r.Study().CategoryNodeInfo.cgName.isEmpty());
    EXPECT_TRUE(r.Study().CategoryNodeInfo.cgInfoType.isEmpty());
    EXPECT_TRUE(r.Study().CategoryNodeInfo.cgValue.isEmpty());
    EXPECT_EQ(r.Study().AnnotationInfo, nullptr);
    EXPECT_EQ(r.Study().ValidationResult, nullptr);
    EXPECT_FALSE(r.ShowBackMenu);
    EXPECT_EQ(r.BelongToNode, nullptr);
    EXPECT_FALSE(r.HasNotes);
    EXPECT_FALSE(r.HasTasks);
    EXPECT_FALSE(r.HasRegulatoryApproved);
    EXPECT_TRUE(r.ReviewStatus.isEmpty());
    EXPECT_FALSE(r.DocumentHasNotes);
    EXPECT_FALSE(r.DocumentHasTasks);
    EXPECT_TRUE(r.DocumentReviewStatus.isEmpty());
    EXPECT_FALSE(r.CanBeFiltered);
    EXPECT_TRUE(r.UserName.isEmpty());
    EXPECT_FALSE(r.ShowBackButton);
    EXPECT_FALSE(r.ShowForwardButton);
    EXPECT_TRUE(r.NotLeafInfo.isEmpty());
    EXPECT_FALSE(r.NeedFlash);
    EXPECT_EQ(r.PDFPageCount, 0);
    EXPECT_TRUE(r.MyOpenNoteCount.isEmpty());
    EXPECT_TRUE(r.MyOpenTaskCount.isEmpty());
    EXPECT_FALSE(r.ShouldBeVisible);
    EXPECT_FALSE(r.UnderCurrentView);
    EXPECT_EQ(r.ANeESObj, nullptr);
    EXPECT_FALSE(r.isUnderCurrentView);
    EXPECT_EQ(r.BelongTovstTree, nullptr);
    EXPECT_EQ(r.orderIndex, 0);
    EXPECT_TRUE(r.displayText.isEmpty());
    EXPECT_TRUE(r.colorSequenceText.isEmpty());
    EXPECT_TRUE(r.colorSDateText.isEmpty());
    EXPECT_TRUE(r.colorSTypeText.isEmpty());
    EXPECT_FALSE(r.isRepeatSection);
    EXPECT_FALSE(r.tempNotFiltered);
    EXPECT_TRUE(r.nodeDisplayStr.isEmpty());
    EXPECT_TRUE(r.Study().stfSectionFileTagName.isEmpty());
    EXPECT_FALSE(r.HasStudy());
    EXPECT_EQ(r.iActiveDocID, 0);
    EXPECT_FALSE(r.hasRemovedRedundantLeafs);
}

// Builds a level with the five fields that the duplicate check is tested on. Depth and parent have
// defaults so that a test can vary one field and keep the rest equal. It returns a named
// unique_ptr because AddToChildList takes the pointer by reference and empties it when it accepts
// the level.
std::unique_ptr<TNeESCumulative> Level(TLevelType type, const QString& display, const QString& relPath,
                                       int depth = 1, const QString& parent = QStringLiteral("P"))
{
    auto n = std::make_unique<TNeESCumulative>();
    n->LevelType = type;
    n->DisplayString = display;
    n->RelativePath = relPath;
    n->LevelDepth = depth;
    n->ParentLevelDisplayStr = parent;
    return n;
}

// Logs its own name when destroyed. The derived destructor body runs before the base members go,
// so DisplayString is still readable there. The log is a plain pointer and must outlive the
// objects that write to it.
struct CountedNeES : TNeESCumulative
{
    CountedNeES(QList<QString>* log, const QString& name) : m_log(log) { DisplayString = name; }
    ~CountedNeES() override { m_log->append(DisplayString); }
    QList<QString>* m_log;
};

} // namespace

TEST(ItemNodeInfo, ValueInitialisedRecordIsZeroFilled)
{
    TItemNodeInfo r{};
    ExpectZeroFilled(r);
}

TEST(ItemNodeInfo, RecordPlacedInZeroedStorageIsZeroFilled)
{
    // The tree layer makes a record in a node's storage: even on storage that held garbage.
    alignas(TItemNodeInfo) unsigned char buf[sizeof(TItemNodeInfo)];
    // Filling the buffer with non-zero bytes makes the test meaningful: a member that construction
    // left untouched would read as garbage instead of passing because the stack happened to hold
    // zeros.
    std::memset(buf, 0xAB, sizeof buf);
    // The empty parentheses request value-initialisation. Placement new allocates nothing and
    // builds the record directly in buf, which is why buf carries the alignment of TItemNodeInfo.
    auto* r = new (buf) TItemNodeInfo();
    ExpectZeroFilled(*r);
    // The destructor is called by hand so that the QString members release what they hold. Using
    // delete would be wrong, as buf is stack memory.
    r->~TItemNodeInfo();
}

TEST(ItemNodeInfo, SequenceRecordsAreZeroFilledAndOwnedBySequence)
{
    TSubmissionInfo s;
    // Both calls give a record owned by the sequence, but AddItemNodeInfo also puts it in
    // ItemNodeInfoList while NewItemNodeInfo does not. That is why the list ends with one entry
    // and the owned count is two.
    PItemNodeInfo a = s.AddItemNodeInfo();
    PItemNodeInfo b = s.NewItemNodeInfo();
    ExpectZeroFilled(*a);
    ExpectZeroFilled(*b);
    ASSERT_EQ(s.ItemNodeInfoList.size(), 1);
    EXPECT_EQ(s.ItemNodeInfoList.first(), a);
    EXPECT_EQ(s.OwnedItemNodeInfoCount(), 2);
}

// Records stay where they were made while more are added, the builds' later
// records go and the read's stay, and records made again are zero-filled.
TEST(ItemNodeInfo, SequenceRecordsStayPutAndLaterOnesAreDropped)
{
    TSubmissionInfo s;
    std::vector<PItemNodeInfo> read;
    // Each record gets its own number and text, so the later loop detects a record that was moved,
    // overwritten or swapped, not just a changed count. The raw pointers in read stay usable only
    // as long as the sequence keeps its records in place.
    for (int i = 0; i < 1500; ++i) {
        read.push_back(s.AddItemNodeInfo());
        read.back()->orderIndex = i;
        read.back()->displayText = QString::number(i);
    }
    // Sets the boundary between the 1500 records made so far and those made later.
    // DropBuiltObjects goes back to this point: 1500 + 700 = 2200 owned records fall to 1500, and
    // the 600 made afterwards bring the count to 2100.
    s.MarkReadObjects();
    for (int i = 0; i < 700; ++i)
        s.NewItemNodeInfo()->displayText = QStringLiteral("built");
    EXPECT_EQ(s.OwnedItemNodeInfoCount(), 2200);
    for (int i = 0; i < 1500; ++i) {
        ASSERT_EQ(read[size_t(i)]->orderIndex, i);
        ASSERT_EQ(read[size_t(i)]->displayText, QString::number(i));
        ASSERT_EQ(s.ItemNodeInfoList[i], read[size_t(i)]);
    }
    s.DropBuiltObjects();
    EXPECT_EQ(s.OwnedItemNodeInfoCount(), 1500);
    EXPECT_EQ(s.ItemNodeInfoList.size(), 1500);
    EXPECT_EQ(read.back()->displayText, QStringLiteral("1499"));
    // The dropped records carried the text "built". If their storage is used again without a fresh
    // initialisation, the old text shows up here as a non-empty displayText.
    for (int i = 0; i < 600; ++i)
        ExpectZeroFilled(*s.NewItemNodeInfo());
    EXPECT_EQ(s.OwnedItemNodeInfoCount(), 2100);
}

// The study fields are held apart: a copy of a record copies them, and
// setting them on one record changes no other.
TEST(ItemNodeInfo, StudyFieldsAreCopiedWithTheRecord)
{
    TItemNodeInfo a{};
    TItemNodeInfo plain = a; // a record without them copies none
    EXPECT_FALSE(plain.HasStudy());
    a.EditStudy().CategoryNodeInfo = TCategoryNode{"name", "type", "value"};
    a.EditStudy().stfSectionFileTagName = "tag";
    TItemNodeInfo b = a;
    TItemNodeInfo c{};
    c = a;
    for (const TItemNodeInfo* r : {&b, &c}) {
        ASSERT_TRUE(r->HasStudy());
        // Different addresses show that the copy constructor and the assignment each made a
        // separate study part. With a shared part, the edit of b below would also change a.
        EXPECT_NE(&r->Study(), &a.Study());
        EXPECT_EQ(r->Study().CategoryNodeInfo.cgName, "name");
        EXPECT_EQ(r->Study().CategoryNodeInfo.cgInfoType, "type");
        EXPECT_EQ(r->Study().CategoryNodeInfo.cgValue, "value");
        EXPECT_EQ(r->Study().stfSectionFileTagName, "tag");
    }
    b.EditStudy().stfSectionFileTagName = "other";
    EXPECT_EQ(a.Study().stfSectionFileTagName, "tag");
    c = plain; // assigning a record without them drops them
    EXPECT_FALSE(c.HasStudy());
    EXPECT_TRUE(c.Study().stfSectionFileTagName.isEmpty());
    EXPECT_FALSE(plain.HasStudy());
    // Reads a fresh record after others were edited. The empty reading for records without a study
    // part must not have picked up the values set on a or b.
    EXPECT_TRUE(TItemNodeInfo{}.Study().CategoryNodeInfo.cgName.isEmpty());
}

// Fixes the start values that differ from plain zero as well as those that equal it. The two page
// indexes of TPDFLink start at -1, whereas FileSize and LifecycleStatus start at 0, so replacing
// the constructor by zero-filling would break the first checks.
TEST(Holders, ConstructionValues)
{
    TPDFLink link;
    EXPECT_EQ(link.PDFPageIndex, -1);
    EXPECT_EQ(link.DestPageIndex, -1);
    EXPECT_EQ(link.LinkDest, nullptr);
    EXPECT_EQ(link.sender, nullptr);
    TPhysicsFileInfo file;
    EXPECT_FALSE(file.referSameFile);
    EXPECT_EQ(file.FileSize, 0);
    TMetaDataInfo meta;
    EXPECT_TRUE(meta.Element.isEmpty() && meta.Value.isEmpty() && meta.DisplayText.isEmpty());
    TChildeCTDObj child;
    EXPECT_EQ(child.objType, ntApplication);
    EXPECT_EQ(child.objeCTD, nullptr);
    TNeESCumulative nees;
    EXPECT_EQ(nees.ChildList.Count(), 0);
    EXPECT_EQ(nees.LevelType, ltFolder);
    TReguActListItem item;
    EXPECT_TRUE(item.actSequenceList.isEmpty());
    EXPECT_EQ(item.actSubmInfo, nullptr);
    TStudyListItem study;
    EXPECT_EQ(study.itemNodeInfo, nullptr);
    EXPECT_EQ(study.studyNode, nullptr);
    TOfflineNodeInfo offline;
    EXPECT_EQ(offline.LifecycleStatus, 0);
    EXPECT_EQ(offline.BelongTovstTree, nullptr);
    TPromotionalMaterialRecord pm{};
    EXPECT_EQ(pm.PMSectionNode, nullptr);
    EXPECT_EQ(pm.PMSectionTree, nullptr);
}

TEST(NeESCumulative, FolderLevelsDifferingOnlyInRelativePathAreBothKept)
{
    TNeESCumulative root;
    auto a = Level(ltFolder, "m1", "0000/m1");
    auto b = Level(ltFolder, "m1", "0001/m1");
    // On success the child list takes the object and the caller's pointer becomes null, which the
    // checks below confirm. Code that needs the level afterwards must fetch the raw pointer first.
    EXPECT_TRUE(root.AddToChildList(a));
    EXPECT_TRUE(root.AddToChildList(b));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(root.ChildList.Count(), 2);
}

TEST(NeESCumulative, IdenticalFolderLevelKeepsOnlyTheFirst)
{
    TNeESCumulative root;
    auto a = Level(ltFolder, "m1", "0000/m1");
    // The raw pointer is taken before the add, since a is null afterwards. It is needed to show
    // that the entry left in the list is the first object and not the second one.
    TNeESCumulative* first = a.get();
    auto b = Level(ltFolder, "m1", "0000/m1");
    EXPECT_TRUE(root.AddToChildList(a));
    EXPECT_FALSE(root.AddToChildList(b));
    // The rejected object stays with the caller.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(root.ChildList.Count(), 1);
    EXPECT_EQ(root.ChildList[0], first);
}

TEST(NeESCumulative, EveryComparedFieldMatters)
{
    // Each folder level below differs from base in one field, so dropping that field from the
    // comparison would make its add return false. Text comparison is case-sensitive: "m1" and "M1"
    // are two levels, as are "r" and "R".
    TNeESCumulative root;
    auto base = Level(ltFolder, "m1", "r", 1, "P");
    ASSERT_TRUE(root.AddToChildList(base));
    auto d = Level(ltFolder, "M1", "r", 1, "P"); // DisplayString differs only in case
    auto e = Level(ltFolder, "m1", "r", 2, "P"); // LevelDepth
    auto f = Level(ltFolder, "m1", "r", 1, "Q"); // ParentLevelDisplayStr
    auto g = Level(ltFolder, "m1", "R", 1, "P"); // RelativePath differs only in case
    EXPECT_TRUE(root.AddToChildList(d));
    EXPECT_TRUE(root.AddToChildList(e));
    EXPECT_TRUE(root.AddToChildList(f));
    EXPECT_TRUE(root.AddToChildList(g));
    // A file level equal to a folder level in all texts differs in LevelType.
    auto h = Level(ltFile, "m1", "r", 1, "P");
    EXPECT_TRUE(root.AddToChildList(h));
    // Six entries: base, the four folder levels d, e, f and g, and the file level h.
    EXPECT_EQ(root.ChildList.Count(), 6);
}

TEST(NeESCumulative, IdenticalFileLevelsAreAllKept)
{
    TNeESCumulative root;
    // The three levels are equal in all five fields, yet each add succeeds. Duplicates are refused
    // for folder levels and not for file levels.
    for (int i = 0; i < 3; ++i) {
        auto f = Level(ltFile, "cover.pdf", "0000/m1/cover.pdf");
        EXPECT_TRUE(root.AddToChildList(f));
    }
    EXPECT_EQ(root.ChildList.Count(), 3);
}

TEST(NeESCumulative, FreesChildrenLastFirst)
{
    QList<QString> log;
    {
        TNeESCumulative root;
        for (const char* name : {"a", "b", "c"}) {
            // The variable has the base type because AddToChildList binds a reference to a
            // unique_ptr of TNeESCumulative, and a unique_ptr of the subclass would not bind to
            // it. Destruction therefore goes through the base pointer. After the add n is null, so
            // the end of a loop pass logs nothing.
            std::unique_ptr<TNeESCumulative> n = std::make_unique<CountedNeES>(&log, QString::fromLatin1(name));
            n->LevelType = ltFile;
            root.AddToChildList(n);
        }
    }
    EXPECT_EQ(log, (QList<QString>{"c", "b", "a"}));
}

TEST(ReguActListItem, RefusedByEqualTitle)
{
    TSubmissionInfo s1, s2;
    s1.SequenceNumber = "0001";
    s2.SequenceNumber = "0002";
    TReguActListItem a, b;
    a.actTitle = "Variation";
    a.actSubmInfo = &s1;
    a.actSequenceList << "0001";
    b.actTitle = "Variation";
    // The sequence 0002 does not occur in the list of a, so the equal title is the sole reason for
    // the refusal. The QList holds plain pointers to stack objects and frees none of them.
    b.actSubmInfo = &s2;
    QList<TReguActListItem*> list;
    EXPECT_TRUE(a.AddToReguList(list));
    EXPECT_FALSE(b.AddToReguList(list));
    EXPECT_EQ(list.size(), 1);
}

TEST(ReguActListItem, EmptyTitlesAreKeptApartByTheirMembers)
{
    // Two eu activities whose first members have no envelope: both rows stay.
    TSubmissionInfo s1, s2;
    s1.SequenceNumber = "0001";
    s2.SequenceNumber = "0002";
    // All three titles are empty. If empty titles counted as equal, b would be refused after a.
    // Instead the sequence decides: 0002 is not in the list of a, so b is added, but it is in the
    // list of b, so c is refused.
    TReguActListItem a, b, c;
    a.actSubmInfo = &s1;
    a.actSequenceList << "0001";
    b.actSubmInfo = &s2;
    b.actSequenceList << "0002";
    c.actSubmInfo = &s2; // its first member is listed: refused
    QList<TReguActListItem*> list;
    EXPECT_TRUE(a.AddToReguList(list));
    EXPECT_TRUE(b.AddToReguList(list));
    EXPECT_FALSE(c.AddToReguList(list));
    EXPECT_EQ(list.size(), 2);
}

TEST(ReguActListItem, TitleComparisonIsExact)
{
    TSubmissionInfo s1, s2;
    s1.SequenceNumber = "0001";
    s2.SequenceNumber = "0002";
    // Neither item has an actSequenceList, so no sequence can match and the titles decide alone.
    // "Variation" and "variation" count as different.
    TReguActListItem a, b;
    a.actTitle = "Variation";
    a.actSubmInfo = &s1;
    b.actTitle = "variation";
    b.actSubmInfo = &s2;
    QList<TReguActListItem*> list;
    EXPECT_TRUE(a.AddToReguList(list));
    EXPECT_TRUE(b.AddToReguList(list));
    EXPECT_EQ(list.size(), 2);
}

TEST(ReguActListItem, RefusedWhenItsSequenceIsListedByAnotherActivity)
{
    TSubmissionInfo s;
    s.SequenceNumber = "000a";
    TReguActListItem a, b;
    a.actTitle = "Initial";
    a.actSequenceList << "0000" << "000A"; // the index lookup ignores case
    b.actTitle = "Something else";
    b.actSubmInfo = &s;
    // The item a goes into the list directly and has no actSubmInfo; its title and sequences are
    // what b is compared with. The lookup of "000a" finds "000A" at the second position, so b is
    // refused although the titles differ.
    QList<TReguActListItem*> list{&a};
    EXPECT_FALSE(b.AddToReguList(list));
    EXPECT_EQ(list.size(), 1);
}

TEST(ReguActListItem, OwningListTakesItemOnlyWhenAdded)
{
    TSubmissionInfo s1, s2;
    s1.SequenceNumber = "0001";
    s2.SequenceNumber = "0002";
    TObjectList<TReguActListItem> list;
    auto a = std::make_unique<TReguActListItem>();
    a->actTitle = "A";
    a->actSubmInfo = &s1;
    a->actSequenceList << "0001";
    EXPECT_TRUE(TReguActListItem::AddToReguList(list, a));
    EXPECT_EQ(a, nullptr);
    auto b = std::make_unique<TReguActListItem>();
    b->actTitle = "B";
    // First b points at s1, whose number 0001 is already listed by a, so it is refused and stays
    // with the caller. Once it points at s2 the same object is accepted, which shows that a
    // refusal leaves it usable.
    b->actSubmInfo = &s1;
    EXPECT_FALSE(TReguActListItem::AddToReguList(list, b));
    EXPECT_NE(b, nullptr);
    b->actSubmInfo = &s2;
    EXPECT_TRUE(TReguActListItem::AddToReguList(list, b));
    EXPECT_EQ(list.Count(), 2);
}
