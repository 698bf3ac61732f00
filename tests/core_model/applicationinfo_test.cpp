// Submission list, sorting, code lists and merged streams.
#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <zlib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Checks how an application's submission list takes in, finds, orders and releases entries, how
// codes turn into display texts, and how merged XML text is packed into compressed streams and
// read back. Seq, List and AddAll fill a list by moving unique_ptrs into it, and Order reads it
// back as sequence numbers, so one comparison covers the whole order. AddCode fills the code lists
// by hand, which keeps these lookups free of files. The stream tests start with the static
// compression functions and go on to jobs on another thread, whose results the getters must wait
// for.
std::unique_ptr<TSubmissionInfo> Seq(const QString& num, const QString& date = QString())
{
    auto s = std::make_unique<TSubmissionInfo>();
    s->SequenceNumber = num;
    s->SubmissionDate = date;
    return s;
}

// Takes the vector by value because AddToSubmissionList empties the pointers it accepts.
// ASSERT_TRUE leaves this helper but not the calling test: after a refused entry the remaining
// ones are not added, and the test runs on with a shorter list.
void AddAll(TApplicationInfo& app, std::vector<std::unique_ptr<TSubmissionInfo>> seqs)
{
    for (auto& s : seqs)
        ASSERT_TRUE(app.AddToSubmissionList(s));
}

QStringList Order(const TApplicationInfo& app)
{
    QStringList out;
    for (const TSubmissionInfo* s : app.GetSubmissionList())
        out << s->SequenceNumber;
    return out;
}

// A braced initialiser list would have to copy its elements, which unique_ptr forbids, so the
// arguments are moved in one at a time. The comma fold runs from left to right, which makes the
// argument order the insertion order.
template <class... T>
std::vector<std::unique_ptr<TSubmissionInfo>> List(T&&... s)
{
    std::vector<std::unique_ptr<TSubmissionInfo>> v;
    (v.push_back(std::forward<T>(s)), ...);
    return v;
}

// TEntry has to fit the list: TCodeDisplay for application, procedure and regulatory activity
// types, TSubmissionType for submission and submission unit types. The code goes in twice, as the
// list's string and in the entry itself.
template <class TEntry>
void AddCode(TStringList& list, const QString& code, const QString& display)
{
    auto* e = new TEntry;
    e->Code = code;
    e->Display = display;
    list.AddObject(code, e);
}

} // namespace

// ---------------------------------------------------------------- submission list

TEST(SubmissionList, SameSequenceNumberIsRefusedAndStaysWithCaller)
{
    TApplicationInfo app;
    auto a = Seq("0003");
    auto b = Seq("0003");
    // Taken before the call, since acceptance leaves a null. The last check compares this address
    // to show that the list holds the very same object and not a copy.
    TSubmissionInfo* first = a.get();
    EXPECT_TRUE(app.AddToSubmissionList(a));
    EXPECT_EQ(a, nullptr);
    // A refusal must not move from the argument: b still owns its object, so the caller decides
    // what happens to it.
    EXPECT_FALSE(app.AddToSubmissionList(b));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->SequenceNumber, "0003");
    EXPECT_EQ(app.GetSubmissionCount(), 1);
    EXPECT_EQ(app.GetSubmissionByIndex(0), first);
}

TEST(SubmissionList, TrailingBlankMakesADifferentSequence)
{
    // The duplicate check does not trim, so "0003" and "0003 " live side by side as two entries.
    TApplicationInfo app;
    auto a = Seq("0003");
    auto b = Seq("0003 ");
    EXPECT_TRUE(app.AddToSubmissionList(a));
    EXPECT_TRUE(app.AddToSubmissionList(b));
    EXPECT_EQ(app.GetSubmissionCount(), 2);
}

TEST(SubmissionList, ComparisonIsCaseSensitive)
{
    TApplicationInfo app;
    auto a = Seq("000a");
    auto b = Seq("000A");
    EXPECT_TRUE(app.AddToSubmissionList(a));
    EXPECT_TRUE(app.AddToSubmissionList(b));
    // The lookup by number follows the same rule as the duplicate check: "000A" finds the second
    // entry, not the earlier "000a". Sorting by sequence, in contrast, ignores case.
    EXPECT_EQ(app.GetSubmissionBySequenceNum("000A"), app.GetSubmissionByIndex(1));
    EXPECT_EQ(app.GetSubmissionBySequenceNum("000b"), nullptr);
}

TEST(SubmissionList, NullIsRefused)
{
    TApplicationInfo app;
    std::unique_ptr<TSubmissionInfo> none;
    // Keeping null out matters to code that walks the list: Order, for one, dereferences the
    // entries without a test.
    EXPECT_FALSE(app.AddToSubmissionList(none));
    EXPECT_EQ(app.GetSubmissionCount(), 0);
}

TEST(SubmissionList, IndexLookupsAndRemoval)
{
    TApplicationInfo app;
    AddAll(app, List(Seq("0000"), Seq("0001"), Seq("0002")));
    TSubmissionInfo* s1 = app.GetSubmissionByIndex(1);
    EXPECT_EQ(app.GetIndexBySubmission(s1), 1);
    EXPECT_EQ(app.GetIndexBySubmission(nullptr), -1);
    // Not in the list, so its index is -1, the same answer as for null. In the other direction, an
    // index that is negative or past the end gives a null pointer.
    TSubmissionInfo other;
    EXPECT_EQ(app.GetIndexBySubmission(&other), -1);
    EXPECT_EQ(app.GetSubmissionByIndex(3), nullptr);
    EXPECT_EQ(app.GetSubmissionByIndex(-1), nullptr);

    // Extraction hands ownership to the caller, so s1 stays valid through taken. The entries
    // behind it move up: "0002" goes from index 2 to index 1.
    auto taken = app.ExtractSubmissionByIndex(1);
    EXPECT_EQ(taken.get(), s1);
    EXPECT_EQ(Order(app), (QStringList{"0000", "0002"}));
    EXPECT_EQ(app.ExtractSubmissionByIndex(5), nullptr);

    app.DeleteSubmissionByIndex(0);
    app.DeleteSubmissionByIndex(7); // out of range: nothing
    EXPECT_EQ(Order(app), (QStringList{"0002"}));
    app.ClearSubmissionList();
    EXPECT_EQ(app.GetSubmissionCount(), 0);
}

// ---------------------------------------------------------------- sorting

TEST(SortSubmissions, BySequenceDescendingAsText)
{
    TApplicationInfo app;
    AddAll(app, List(Seq("0010"), Seq("0009"), Seq("0100")));
    // The comparison is textual. It agrees with numeric order here because the numbers are all
    // four digits wide: "0100" beats "0010" at the second character, and "0010" beats "0009" at
    // the third.
    app.SortSubmissions(stSequence);
    EXPECT_EQ(Order(app), (QStringList{"0100", "0010", "0009"}));
}

TEST(SortSubmissions, BySequenceIgnoresCase)
{
    TApplicationInfo app;
    // Upper-cased: "000B" > "000A" > "0009"; a case-sensitive order would put "000a" first.
    AddAll(app, List(Seq("000a"), Seq("0009"), Seq("000B")));
    app.SortSubmissions(stSequence);
    EXPECT_EQ(Order(app), (QStringList{"000B", "000a", "0009"}));
}

TEST(SortSubmissions, ByDateDescendingTiesBySequenceEmptyDatesLast)
{
    TApplicationInfo app;
    AddAll(app, List(Seq("0000", "20200101"), Seq("0003", ""), Seq("0001", "20210505"),
                     Seq("0002", "20210505"), Seq("0004", "20190101"), Seq("0005", "")));
    // The two entries of 20210505 tie and fall back to descending sequence, 0002 before 0001.
    // Entries without a date go last and follow the same rule among themselves, 0005 before 0003.
    app.SortSubmissions(stDate);
    EXPECT_EQ(Order(app), (QStringList{"0002", "0001", "0000", "0004", "0005", "0003"}));
}

TEST(SortSubmissions, ByDateTiesCompareTrimmedDates)
{
    TApplicationInfo app;
    // " 20210505" and "20210505" are the same date once trimmed: the sequence decides.
    AddAll(app, List(Seq("0001", " 20210505"), Seq("0002", "20210505 ")));
    app.SortSubmissions(stDate);
    EXPECT_EQ(Order(app), (QStringList{"0002", "0001"}));
    app.SortSubmissions(stSequence);
    EXPECT_EQ(Order(app), (QStringList{"0002", "0001"}));
}

TEST(SortSubmissions, ByDateIgnoresCase)
{
    TApplicationInfo app;
    AddAll(app, List(Seq("0001", "b"), Seq("0002", "A"), Seq("0003", "C")));
    // Upper-cased, the dates are B, A and C, which gives C, B, A in descending order. A
    // case-sensitive comparison would put "b" first, because lower-case letters have higher
    // character codes.
    app.SortSubmissions(stDate);
    EXPECT_EQ(Order(app), (QStringList{"0003", "0001", "0002"}));
}

TEST(SortSubmissions, BlankDateSortsAfterDatedOnes)
{
    TApplicationInfo app;
    AddAll(app, List(Seq("0009", "  "), Seq("0001", "20000101")));
    // The date outranks the sequence number: 0009 goes last in spite of its higher number, because
    // a date of blanks ranks below a real one.
    app.SortSubmissions(stDate);
    EXPECT_EQ(Order(app), (QStringList{"0001", "0009"}));
}

// ---------------------------------------------------------------- display lookups

TEST(CodeLookup, IgnoresLetterCase)
{
    TApplicationInfo app;
    // Stored and requested codes differ in both directions, so folding just one side would fail:
    // "MRP" is asked for as "mrp", but "national" as "NATIONAL".
    AddCode<TCodeDisplay>(app.AllApplicationTypes, "MRP", "Mutual Recognition");
    AddCode<TCodeDisplay>(app.AllProcedureTypes, "national", "National");
    AddCode<TCodeDisplay>(app.AllRegulatoryActivityTypes, "Ra-1", "Original");
    AddCode<TSubmissionType>(app.AllSubmissionTypes, "initial-maa", "Initial MAA");
    AddCode<TSubmissionType>(app.AllSubmissionUnitTypes, "Response", "Response");
    EXPECT_EQ(app.GetApplicationTypeDisplay("mrp"), "Mutual Recognition");
    EXPECT_EQ(app.GetProcedureTypeDisplay("NATIONAL"), "National");
    EXPECT_EQ(app.GetRegActivityTypeDisplay("rA-1"), "Original");
    EXPECT_EQ(app.GetSubmissionTypeDisplay("Initial-MAA"), "Initial MAA");
    EXPECT_EQ(app.GetSubmissionUnitTypeDisplay("response"), "Response");
}

TEST(CodeLookup, FirstMatchWins)
{
    TApplicationInfo app;
    AddCode<TCodeDisplay>(app.AllApplicationTypes, "cp", "first");
    // A later code that differs in case alone does not replace the earlier one: "Cp" matches both,
    // and the entry added first supplies the text.
    AddCode<TCodeDisplay>(app.AllApplicationTypes, "CP", "second");
    EXPECT_EQ(app.GetApplicationTypeDisplay("Cp"), "first");
}

TEST(CodeLookup, MissingCodeReturnsTheCode)
{
    TApplicationInfo app;
    AddCode<TSubmissionType>(app.AllSubmissionTypes, "initial-maa", "Initial MAA");
    // A code without an entry serves as its own display text, so a caller gets neither an error
    // nor a blank. Matching ignores case but not blanks: "initial-maa " misses the entry and comes
    // back with its blank.
    EXPECT_EQ(app.GetSubmissionTypeDisplay("var-type2"), "var-type2");
    EXPECT_EQ(app.GetSubmissionTypeDisplay("initial-maa "), "initial-maa ");
    EXPECT_EQ(app.GetSubmissionTypeDisplay(""), "");
}

TEST(CodeLookup, EmptyListReturnsTheCode)
{
    TApplicationInfo app;
    // The fallback also holds before a list is loaded, and it keeps the caller's spelling: "Mrp"
    // comes back unfolded.
    EXPECT_EQ(app.GetApplicationTypeDisplay("Mrp"), "Mrp");
    EXPECT_EQ(app.GetProcedureTypeDisplay("x"), "x");
    EXPECT_EQ(app.GetRegActivityTypeDisplay("y"), "y");
    EXPECT_EQ(app.GetSubmissionTypeDisplay("z"), "z");
    EXPECT_EQ(app.GetSubmissionUnitTypeDisplay("w"), "w");
}

// ---------------------------------------------------------------- merged streams

TEST(MergedStream, ByteLayout)
{
    // The text needs characters outside ASCII, or the byte and character counts would be equal. In
    // UTF-8 ü and ß take two bytes, the dash and the two Japanese characters three each, so the
    // byte count is 8 higher than text.size().
    const QString text = QStringLiteral("<ectd:ectd><m1-administrative-information>Grüße – 日本</m1-administrative-information></ectd:ectd>");
    const QByteArray utf8 = text.toUtf8();
    const QByteArray data = TApplicationInfo::CompressMergedText(text);
    // Guards the reads of p[0] to p[5] below: four bytes of size, then two bytes of zlib header.
    ASSERT_GT(data.size(), 6);
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    // The size is stored with its lowest byte first, so 300 would be the bytes 2C 01 00 00.
    // Shifting the bytes together gives the same value whatever the byte order of the machine.
    const quint32 size = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    EXPECT_EQ(size, static_cast<quint32>(utf8.size()));
    EXPECT_NE(size, static_cast<quint32>(text.size())); // a byte count, not a character count
    // RFC 1950 header: deflate with a 32 KiB window, maximum compression.
    EXPECT_EQ(p[4], 0x78);
    EXPECT_EQ(p[5], 0xDA);
    // The header check of zlib: 0x78DA is 30938, which is 31 times 998. A reader refuses a stream
    // whose first two bytes are not a multiple of 31.
    EXPECT_EQ((p[4] * 256 + p[5]) % 31, 0);
    // The rest inflates with plain zlib to the UTF-8 text.
    QByteArray out(static_cast<qsizetype>(size), '\0');
    // On entry len is the room in out, on return the number of bytes written. A size field that is
    // too small would make uncompress fail for lack of room. The field itself is no part of the
    // zlib stream, hence p + 4.
    uLongf len = size;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &len, p + 4, static_cast<uLong>(data.size() - 4)), Z_OK);
    EXPECT_EQ(out, utf8);
}

TEST(MergedStream, TextRoundTrip)
{
    // One copy is 14 characters but 15 UTF-8 bytes, so the 500 copies make 7000 characters and
    // 7500 bytes.
    const QString text = QString::fromUtf8("<a b=\"1\">ü</a>").repeated(500);
    QString back;
    ASSERT_TRUE(TApplicationInfo::DecompressMergedText(TApplicationInfo::CompressMergedText(text), back));
    EXPECT_EQ(back, text);
}

// A text of several pieces (compressed on several threads) is still one zlib
// stream as plain zlib reads it, about as small as one compress2 call makes it.
TEST(MergedStream, LargeTextIsOneStream)
{
    for (const int lines : {26000, 52429, 90001}) {
        QByteArray utf8;
        // The IDs do not repeat within a text, and the checksums vary from line to line, so the
        // text does not shrink to almost nothing. i * 7919 stays below 713 million and fits an
        // int; the checksum product outgrows 32 bits from i = 2 on and needs quint64.
        for (int i = 0; i < lines; ++i)
            utf8 += "<leaf ID=\"id" + QByteArray::number(i * 7919 % 100003) + "\" checksum=\""
                + QByteArray::number(quint64(i) * 2654435761u, 16) + "\">Grüße</leaf>\n";
        SCOPED_TRACE(utf8.size());
        const QByteArray data = TApplicationInfo::CompressMergedUtf8(utf8);
        ASSERT_GT(data.size(), 6);
        const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
        EXPECT_EQ(p[4], 0x78);
        EXPECT_EQ(p[5], 0xDA);
        QByteArray out(utf8.size(), '\0');
        uLongf len = uLongf(utf8.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &len, p + 4, uLong(data.size() - 4)), Z_OK);
        EXPECT_EQ(out, utf8);
        // compressBound gives the worst-case size, so compress2 cannot run out of room. The call
        // then replaces single with the size actually used.
        uLongf single = compressBound(uLong(utf8.size()));
        QByteArray one(qsizetype(single), '\0');
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(one.data()), &single,
                            reinterpret_cast<const Bytef*>(utf8.constData()), uLong(utf8.size()), Z_BEST_COMPRESSION),
                  Z_OK);
        // Allows one percent plus 64 bytes over a single compress2 call: if that needs 1000000
        // bytes, the stream must stay below 1010064. The four size bytes are left out because
        // compress2 writes none.
        EXPECT_LT(double(data.size() - 4), double(single) * 1.01 + 64);
        QString back;
        ASSERT_TRUE(TApplicationInfo::DecompressMergedText(data, back));
        EXPECT_EQ(back.toUtf8(), utf8);
    }
}

// Streams made on a thread of their own: what the readers see, in which order jobs land,
// and what a failed job leaves.
TEST(MergedStream, StreamsMadeLaterAreSeenByEveryReaderInOrder)
{
    // Builds a job that captures its texts by value, because it runs after make has returned. The
    // pause keeps the job busy while the test goes on, so the getters have to wait for it and do
    // not find it finished by chance.
    auto make = [](QString backbone, QString regional) {
        return [backbone, regional](QByteArray& b, QByteArray& r) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            b = TApplicationInfo::CompressMergedText(backbone);
            r = TApplicationInfo::CompressMergedText(regional);
        };
    };
    TApplicationInfo app;
    // The flag says whether the job's regional result is taken over as well. The getters are
    // called straight after the start and must still return the new texts.
    app.MakeMergedStreamsLater(make(QStringLiteral("<a/>"), QStringLiteral("<ra/>")), true);
    EXPECT_EQ(app.GetUnzippedBackboneStream(), QStringLiteral("<a/>"));
    EXPECT_EQ(app.GetUnzippedRegionalStream(), QStringLiteral("<ra/>"));

    // Without the regional text its stream stays; a later job wins over an earlier one.
    app.MakeMergedStreamsLater(make(QStringLiteral("<b/>"), QStringLiteral("<rb/>")), false);
    app.MakeMergedStreamsLater(make(QStringLiteral("<c/>"), QStringLiteral("<rc/>")), false);
    // Waits for both jobs. They fill the regional buffer too, but with false it is dropped, so
    // <ra/> from the first job remains.
    app.SettleMergedStreams();
    EXPECT_EQ(app.GetUnzippedBackboneStream(), QStringLiteral("<c/>"));
    EXPECT_EQ(app.GetUnzippedRegionalStream(), QStringLiteral("<ra/>"));

    // A stream saved now is not overwritten by a job begun before.
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(QByteArrayLiteral("<root><d/></root>")));
    app.MakeMergedStreamsLater(make(QStringLiteral("<e/>"), QStringLiteral("<re/>")), true);
    // The save replaces the backbone alone and has to land after the job already running. The
    // job's regional text still arrives, as <re/> shows.
    app.SaveMergedXMLToStream(doc.DocumentElement().FirstChildElement());
    EXPECT_EQ(app.GetUnzippedBackboneStream(), QStringLiteral("<d/>"));
    EXPECT_EQ(app.GetUnzippedRegionalStream(), QStringLiteral("<re/>"));

    // A job that fails leaves both streams as they were.
    app.MakeMergedStreamsLater([](QByteArray& b, QByteArray&) {
        // b is written before the throw, so "half" would show up if a job's output reached the
        // application before the job had returned normally. The exception must not come out of the
        // getters either.
        b = QByteArrayLiteral("half");
        throw std::runtime_error("out of memory");
    }, true);
    EXPECT_EQ(app.GetUnzippedBackboneStream(), QStringLiteral("<d/>"));
    EXPECT_EQ(app.GetUnzippedRegionalStream(), QStringLiteral("<re/>"));

    // An application that goes while its job runs waits for it.
    auto gone = std::make_unique<TApplicationInfo>();
    gone->MakeMergedStreamsLater(make(QStringLiteral("<f/>"), QString()), true);
    // Nothing is checked afterwards: the test passes if the destruction returns without a crash or
    // a hang.
    gone.reset();
}

TEST(MergedStream, EmptyAndDamagedStreamsReadAsEmpty)
{
    TApplicationInfo app;
    EXPECT_TRUE(app.GetUnzippedBackboneStream().isEmpty());
    EXPECT_TRUE(app.GetUnzippedRegionalStream().isEmpty());
    QByteArray data = TApplicationInfo::CompressMergedText(QStringLiteral("<x>some text</x>"));
    // Index 6 is the first byte of deflate data, behind the size and the header, and the last byte
    // belongs to the Adler-32 check value. The header stays valid, so the damage comes to light
    // only while inflating.
    data[6] = static_cast<char>(data[6] ^ 0x5A);
    data[data.size() - 1] = static_cast<char>(data[data.size() - 1] ^ 0x5A);
    app.BackBoneStream = data;
    EXPECT_TRUE(app.GetUnzippedBackboneStream().isEmpty());
    // A size field far beyond what the data can hold.
    QByteArray huge = TApplicationInfo::CompressMergedText(QStringLiteral("<x/>"));
    // Index 3 is the highest byte of the size: the 4 bytes of <x/> turn into 0x7F000004, more than
    // two billion.
    huge[3] = static_cast<char>(0x7F);
    app.RegionalStream = huge;
    EXPECT_TRUE(app.GetUnzippedRegionalStream().isEmpty());
    // Two bytes are too short even for the size field. The length is passed because the
    // constructor would otherwise stop at the zero byte.
    app.RegionalStream = QByteArray("\x01\x00", 2);
    EXPECT_TRUE(app.GetUnzippedRegionalStream().isEmpty());
}
