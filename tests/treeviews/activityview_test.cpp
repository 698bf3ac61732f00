// Regulatory activities over sequences built here: the closure per region,
// the member order, the group caption, long chains, the record that frees no
// sequence, and the rows of the activities list.
#include "core/model/applicationinfo.h"
#include "parsing/dmparse.h"
#include "treeviews/activityview.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>

namespace {

// An application whose sequences are added newest first, as a loaded one lists them.
struct TApp
{
    TDmParse parser;
    TApplicationInfo& app() { return *parser.ApplicationInfo; }

    // The defaults describe a us sequence without relations. The date takes the last two
    // characters of the number, so "0001" gives 2020-01-01 and "0000" gives 2020-01-00; it is
    // plain text and need not be a real day.
    TSubmissionInfo* Add(const QString& number, const QString& region = QStringLiteral("us"),
                         const QStringList& related = {})
    {
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = number;
        s->Region = region;
        s->ApplicationNumber = QStringLiteral("NDA123");
        s->SubmissionDate = QStringLiteral("2020-01-") + number.right(2);
        s->RelatedSeqNumberList = related;
        // Taken before the call, since AddToSubmissionList receives the unique_ptr itself and may
        // empty it. The check below reports a sequence the application refused.
        TSubmissionInfo* raw = s.get();
        EXPECT_TRUE(app().AddToSubmissionList(s));
        return raw;
    }
    // Keeps the newest-first order of a loaded application.
    void SortNewestFirst() { app().SortSubmissions(stSequence); }
    TSubmissionInfo* Seq(const QString& n) { return app().GetSubmissionBySequenceNum(n); }
};

// Gives s an EU 3.0 envelope with its own number and the numbers it relates to. Passing own among
// the related numbers makes a self-reference.
void AddEU30(TSubmissionInfo* s, const QString& own, const QStringList& related)
{
    auto e = std::make_unique<TEU30Envelope>();
    e->SeqNumber = own;
    e->RelatedSeqNumbers = related;
    // EnvelopeList takes over the envelope; the region's list gets what Add returns, so both lists
    // speak of the same envelope.
    s->EuEnvelopeList.append(s->EnvelopeList.Add(std::move(e)));
}

void AddCH(TSubmissionInfo* s, const QStringList& appNumbers, const QStringList& related)
{
    auto e = std::make_unique<TCHEnvelope>();
    e->ApplicationNumbers = appNumbers;
    // The envelope repeats the number of the submission, so related numbers given to other
    // sequences can be matched against either.
    e->ECTDSequence = s->SequenceNumber;
    e->RelatedECTDSequences = related;
    s->CHEnvelopeList.append(s->EnvelopeList.Add(std::move(e)));
}

// A US 3.3 entry of s for an application number.
void AddUS33(TSubmissionInfo* s, const QString& appNumber, const QString& submissionId, const QString& appSeq,
             const QString& type = QStringLiteral("original-application"))
{
    s->M1DTDVersion = QStringLiteral("3.3");
    // Created on the first call only. A second call for the same sequence keeps the earlier entry
    // and adds another application beside it, which the joined types in the caption test need.
    if (!s->USAdmin)
        s->USAdmin = std::make_unique<TUSAdmin>();
    TUS33Application* a = s->USAdmin->US33Admin->ApplicationSet.Emplace();
    a->ApplicationInfo->AppNumber = appNumber;
    a->SubmissionInfo->SubmissionID = submissionId;
    a->SubmissionInfo->SequenceNumber = appSeq;
    a->SubmissionInfo->SubmissionType = type;
}

// Sorts the numbers, so the closure cases compare membership alone; the order of members has a
// test of its own below. Expected lists must therefore be in ascending text order.
QStringList Members(TApp& a, const QString& selected)
{
    TActivityRecord act;
    CollectActivityMembers(a.app(), a.parser, act, a.Seq(selected));
    QStringList m = act.SequenceNumbers();
    std::sort(m.begin(), m.end());
    return m;
}

} // namespace

TEST(ActivityClosure, PerRegion)
{
    struct TCase
    {
        const char* name;
        std::function<void(TApp&)> build;
        QString selected;
        QStringList expected;
    };
    const std::vector<TCase> cases = {
        {"generic chain with a referrer",
         [](TApp& a) {
             // From 0002 the relations lead back to 0001 and then 0000. Nothing names 0003, but it
             // refers to the member 0001 and so joins; 0004 has no link in either direction.
             a.Add("0000");
             a.Add("0001", "us", {"0000"});
             a.Add("0002", "us", {"0001"});
             a.Add("0003", "us", {"0001"}); // refers to a member
             a.Add("0004");                 // unrelated
             a.SortNewestFirst();
         },
         "0002", {"0000", "0001", "0002", "0003"}},
        {"unknown and self references add nothing",
         [](TApp& a) {
             // The three references are the sequence itself, a number that was never added and a
             // text that is no sequence number. None of them may add a member or a duplicate.
             a.Add("0000", "us", {"0000", "9999", "x y"});
             a.Add("0001");
         },
         "0000", {"0000"}},
        {"a cycle ends",
         [](TApp& a) {
             // Each sequence names the other, so the walk must stop at sequences it has already
             // collected.
             a.Add("0000", "us", {"0001"});
             a.Add("0001", "us", {"0000"});
             a.Add("0002");
         },
         "0001", {"0000", "0001"}},
        {"eu self-reference",
         [](TApp& a) {
             AddEU30(a.Add("0000", "eu"), "0000", {"0000"});
             AddEU30(a.Add("0001", "eu"), "0001", {"0000"});
             // 0003 names only itself and must stay alone, although 0000 also names itself and is
             // linked with 0001.
             AddEU30(a.Add("0003", "eu"), "0003", {"0003"});
             a.SortNewestFirst();
         },
         "0003", {"0003"}},
        {"eu chain",
         [](TApp& a) {
             AddEU30(a.Add("0000", "eu"), "0000", {"0000"});
             AddEU30(a.Add("0001", "eu"), "0001", {"0000"});
             // 0002 is not related to the chosen 0001 directly; it joins because both name 0000.
             // The self-references of 0000 and 0003 add nothing.
             AddEU30(a.Add("0002", "eu"), "0002", {"0000"});
             AddEU30(a.Add("0003", "eu"), "0003", {"0003"});
             a.SortNewestFirst();
         },
         "0001", {"0000", "0001", "0002"}},
        {"ch related sequences",
         [](TApp& a) {
             // The oldest sequence is chosen, so members are found purely through those that refer
             // to them: 0001 names 0000, then 0002 names 0001. 0003 shares the application number
             // 55555, which is not enough to join.
             AddCH(a.Add("0000", "ch"), {"55555"}, {});
             AddCH(a.Add("0001", "ch"), {"55555"}, {"0000"});
             AddCH(a.Add("0002", "ch"), {"55555"}, {"0001"});
             AddCH(a.Add("0003", "ch"), {"55555"}, {});
             a.SortNewestFirst();
         },
         "0000", {"0000", "0001", "0002"}},
        {"us all 3.3: the sequences sharing the submission identifier",
         [](TApp& a) {
             // The chosen 0002 has submission identifier 0001 under NDA123, as has sequence 0001.
             // Sequence 0004 carries the same identifier under NDA999 and stays out, so number and
             // identifier must both match.
             AddUS33(a.Add("0001"), "NDA123", "0001", "0001");
             AddUS33(a.Add("0002"), "NDA123", "0001", "0002");
             AddUS33(a.Add("0003"), "NDA123", "0003", "0003");
             AddUS33(a.Add("0004"), "NDA999", "0001", "0004"); // another application's entry
             a.app().ContainsUS33Sequence = true;
             a.SortNewestFirst();
         },
         "0002", {"0001", "0002"}},
        {"us mixed: a 2.x sequence numbered like a 3.3 identifier joins",
         [](TApp& a) {
             // 0005 has no 3.3 entry, so it can match only by its own number, which equals the
             // identifier 0005 in the entry of 0007. The identifier of 0008 differs and keeps it
             // out.
             a.Add("0005"); // 2.x
             AddUS33(a.Add("0007"), "NDA123", "0005", "0007");
             AddUS33(a.Add("0008"), "NDA123", "0008", "0008");
             a.app().ContainsUS33Sequence = true;
             a.app().IsMixedDtd = true;
             a.SortNewestFirst();
         },
         "0007", {"0005", "0007"}},
    };
    for (const TCase& c : cases) {
        TApp a;
        c.build(a);
        EXPECT_EQ(Members(a, c.selected), c.expected) << c.name;
    }
}

TEST(ActivityClosure, MembersInDepthFirstOrder)
{
    // 0001 and 0002 both name 0000; 0003 names 0002; 0004 names 0001.
    TApp a;
    a.Add("0000");
    a.Add("0001", "us", {"0000"});
    a.Add("0002", "us", {"0000"});
    a.Add("0003", "us", {"0002"});
    a.Add("0004", "us", {"0001"});
    // The order of the list decides the order of referrers, so this sort is part of what is
    // tested: 0002 is reached before 0001.
    a.SortNewestFirst(); // 0004 .. 0000
    TActivityRecord act;
    CollectActivityMembers(a.app(), a.parser, act, a.Seq("0001"));
    // First member 0000; its referrers in list order: 0002 (then 0002's referrer 0003), 0001
    // (then 0001's referrer 0004); the chosen sequence is already a member.
    EXPECT_EQ(act.SequenceNumbers(), (QStringList{"0000", "0002", "0003", "0001", "0004"}));
}

TEST(ActivityClosure, LongChain)
{
    TApp a;
    a.Add("0000");
    // Numbers are padded to four digits, so 1 becomes "0001" and names "0000". With 0000 the loop
    // makes 2000 sequences, each later one naming the one before it.
    for (int i = 1; i < 2000; ++i)
        a.Add(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), "us",
              {QStringLiteral("%1").arg(i - 1, 4, 10, QLatin1Char('0'))});
    a.SortNewestFirst();
    TActivityRecord act;
    // The newest sequence is chosen, so the walk has to follow the relations all the way back to
    // 0000.
    CollectActivityMembers(a.app(), a.parser, act, a.Seq("1999"));
    EXPECT_EQ(act.Count(), 2000);
    EXPECT_EQ(FirstActivitySequence(act)->SequenceNumber, QStringLiteral("0000"));
}

TEST(ActivityClosure, ChainOf9999OnASmallStack)
{
    TApp a;
    a.Add("0000");
    for (int i = 1; i < 9999; ++i)
        a.Add(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), "us",
              {QStringLiteral("%1").arg(i - 1, 4, 10, QLatin1Char('0'))});
    a.SortNewestFirst();
    int count = 0;
    QThread* t = QThread::create([&] {
        TActivityRecord act;
        // Starting at 0000, each further member is found as a referrer of the one before, the
        // opposite direction to the previous test.
        CollectActivityMembers(a.app(), a.parser, act, a.Seq("0000"));
        count = act.Count();
    });
    // Must be set before the thread starts. 256 KB shared among 9999 members is about 26 bytes
    // each, too little for a call frame per member, so a collection that recursed along the chain
    // would overflow.
    t->setStackSize(256 * 1024);
    t->start();
    // Waits up to two minutes. The count is written by the thread and read here only after it has
    // finished, so it needs no lock.
    ASSERT_TRUE(t->wait(120000));
    delete t;
    EXPECT_EQ(count, 9999);
}

TEST(ActivityRecord, FreesNoSequence)
{
    TApp a;
    TSubmissionInfo* s0 = a.Add("0000");
    TSubmissionInfo* s1 = a.Add("0001", "us", {"0000"});
    {
        // Held by a pointer in its own block so that the record is destroyed before the checks
        // below, which then read the sequences through the pointers kept above.
        auto act = std::make_unique<TActivityRecord>();
        EXPECT_TRUE(act->Add(s1));
        EXPECT_FALSE(act->Add(s1)); // refused: still the application's
        EXPECT_TRUE(act->Add(s0));
        // The record has an application object of its own. It counts the two accepted sequences,
        // not the refused duplicate.
        EXPECT_EQ(act->App()->GetSubmissionCount(), 2);
    } // freed with its group
    // The application's sequences are intact (AddressSanitizer reports a double free otherwise).
    EXPECT_EQ(a.app().GetSubmissionCount(), 2);
    EXPECT_EQ(s0->SequenceNumber, QStringLiteral("0000"));
    EXPECT_EQ(s1->RelatedSeqNumberList, QStringList{"0000"});
}

TEST(ActivityCaption, FromTheLowestMemberByValue)
{
    {
        // Generic: the chosen 0010 is not the lowest; "9" is lower than "10" by value.
        TApp a;
        // Compared as text, "0010" would come before "9" and be taken as the lowest; by value 9 is
        // below 10. The caption and hint must therefore name 9 although 0010 is the chosen
        // sequence.
        a.Add("0010", "us", {"9"});
        TSubmissionInfo* nine = a.Add("9");
        nine->SubmissionType = QStringLiteral("original-application");
        nine->SubmissionDate = QStringLiteral("2019-05-01");
        TActivityRecord act;
        CollectActivityMembers(a.app(), a.parser, act, a.Seq("0010"));
        const TActivityCaption c = GetActivityCaption(act, a.Seq("0010"), a.app(), a.parser);
        // Only the start and the closing bracket are fixed, which leaves the wording after the
        // date open. The date is the one set above, not the one derived by Add.
        EXPECT_TRUE(c.Caption.startsWith(QStringLiteral("NDA123 - 9 <2019-05-01 "))) << c.Caption.toStdString();
        EXPECT_TRUE(c.Caption.endsWith(QLatin1Char('>')));
        EXPECT_EQ(c.Hint, QStringLiteral("9"));
    }
    {
        // eu: the EU numbers of the first envelope, "- ", its sequence number.
        TApp a;
        a.app().AppFolderName = QStringLiteral("EU-APP");
        TSubmissionInfo* s0 = a.Add("0000", "eu");
        // The lowest member has an envelope of the older kind, with two EU numbers, while the
        // chosen one has a 3.0 envelope. The caption must be built from the first and the record's
        // numbers from the second.
        auto e = std::make_unique<TEu20Envelope>();
        e->ApplicationNumbers = {QStringLiteral("EU/1/00/001"), QStringLiteral("EU/1/00/002")};
        e->SeqNumber = QStringLiteral("0000");
        s0->EuEnvelopeList.append(s0->EnvelopeList.Add(std::move(e)));
        AddEU30(a.Add("0001", "eu"), "0001", {"0000"});
        a.SortNewestFirst();
        TActivityRecord act;
        CollectActivityMembers(a.app(), a.parser, act, a.Seq("0001"));
        const TActivityCaption c = GetActivityCaption(act, a.Seq("0001"), a.app(), a.parser);
        EXPECT_TRUE(c.Caption.startsWith(QStringLiteral("EU/1/00/001 EU/1/00/002 - 0000 <2020-01-00 ")))
            << c.Caption.toStdString();
        EXPECT_EQ(c.Hint, QStringLiteral("0000"));
        EXPECT_EQ(act.App()->Region, QStringLiteral("eu"));
        // The record's numbers are the chosen sequence's (an EU 3.0 envelope: the folder name).
        EXPECT_EQ(act.App()->AUECTDNumber, QStringLiteral("EU-APP"));
        // The chosen sequence's number is expected here, whereas the caption and hint name the
        // lowest member, 0000.
        EXPECT_EQ(act.App()->AUSubmissionNumber, QStringLiteral("0001"));
    }
    {
        // ch: the application numbers each with a blank, "- ", the envelope's sequence.
        TApp a;
        // Only 0000 lists 66666, so finding both numbers in the caption shows that it was taken
        // from the lowest member and not from the chosen 0001.
        AddCH(a.Add("0000", "ch"), {"55555", "66666"}, {});
        AddCH(a.Add("0001", "ch"), {"55555"}, {"0000"});
        TActivityRecord act;
        CollectActivityMembers(a.app(), a.parser, act, a.Seq("0001"));
        const TActivityCaption c = GetActivityCaption(act, a.Seq("0001"), a.app(), a.parser);
        EXPECT_TRUE(c.Caption.startsWith(QStringLiteral("55555 66666 - 0000 <"))) << c.Caption.toStdString();
    }
    {
        // us 3.3: the types of every application entry joined with ", ".
        TApp a;
        TSubmissionInfo* s = a.Add("0001");
        // Two entries on one sequence give two types, and joining two texts takes exactly one ",
        // ". The count works because nothing else in this caption contains that separator.
        AddUS33(s, "NDA123", "0001", "0001", "original-application");
        AddUS33(s, "IND456", "0001", "0001", "efficacy-supplement");
        a.app().ContainsUS33Sequence = true;
        TActivityRecord act;
        CollectActivityMembers(a.app(), a.parser, act, s);
        const TActivityCaption c = GetActivityCaption(act, s, a.app(), a.parser);
        EXPECT_EQ(c.Caption.count(QStringLiteral(", ")), 1) << c.Caption.toStdString();
    }
}

TEST(ReguActivityList, Rows)
{
    {
        // No relations: a row per sequence, oldest first.
        TApp a;
        a.Add("0000");
        a.Add("0001");
        a.Add("0002");
        // The application lists 0002 first, so rows that start with 0000 show that the list is put
        // in ascending order when it is built.
        a.SortNewestFirst();
        TObjectList<TReguActListItem> list;
        BuildReguActivityList(a.app(), a.parser, list);
        // An assertion that stops the test, because the rows are indexed right after it.
        ASSERT_EQ(list.Count(), 3);
        EXPECT_EQ(list[0]->actTitle, QStringLiteral("NDA123 - 0000"));
        EXPECT_EQ(list[2]->actTitle, QStringLiteral("NDA123 - 0002"));
    }
    {
        // One activity of two sequences: one row, numbers by value.
        TApp a;
        a.Add("0000");
        a.Add("0001", "us", {"0000"});
        a.SortNewestFirst();
        TObjectList<TReguActListItem> list;
        BuildReguActivityList(a.app(), a.parser, list);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list[0]->actSequenceList, (QStringList{"0000", "0001"}));
        // The row stands for its lowest member: its submission is 0000, even though the
        // application lists 0001 first.
        EXPECT_EQ(list[0]->actSubmInfo, a.Seq("0000"));
    }
    {
        // A us 3.3 sequence joins by its own submission identifier.
        TApp a;
        a.Add("0004");
        // The identifier 0004 ties 0006 to the sequence of that number. 0005 lies between them in
        // the list but has no link to either, so it must get a row of its own and not split
        // theirs.
        AddUS33(a.Add("0006"), "NDA123", "0004", "0006");
        a.Add("0005");
        a.app().ContainsUS33Sequence = true;
        a.SortNewestFirst();
        TObjectList<TReguActListItem> list;
        BuildReguActivityList(a.app(), a.parser, list);
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list[0]->actSequenceList, (QStringList{"0004", "0006"}));
        EXPECT_EQ(list[1]->actSequenceList, (QStringList{"0005"}));
    }
    {
        // Two eu activities without envelopes: two rows, shown by their numbers.
        TApp a;
        // Without an envelope there is nothing to build a title from, so the stored title is empty
        // and the display text falls back to the sequence number.
        a.Add("0000", "eu");
        a.Add("0001", "eu");
        a.SortNewestFirst();
        TObjectList<TReguActListItem> list;
        BuildReguActivityList(a.app(), a.parser, list);
        ASSERT_EQ(list.Count(), 2);
        EXPECT_TRUE(list[0]->actTitle.isEmpty());
        EXPECT_EQ(ReguActivityDisplayTitle(*list[0]), QStringLiteral("0000"));
    }
    {
        // An eu self-reference still forms its own row.
        TApp a;
        AddEU30(a.Add("0000", "eu"), "0000", {});
        // The self-reference must neither drop 0003 from the list nor merge it with 0000, whose
        // envelope names no related sequence.
        AddEU30(a.Add("0003", "eu"), "0003", {"0003"});
        a.SortNewestFirst();
        TObjectList<TReguActListItem> list;
        BuildReguActivityList(a.app(), a.parser, list);
        EXPECT_EQ(list.Count(), 2);
    }
}
