// Sequence captions, leaf suffixes and application captions of every region
// and version, read from the regional fixtures by the regions' own readers.

#include "regionalfixture.h"

#include "core/model/configitem.h"
#include "core/model/envelopes_asia.h"
#include "core/model/envelopes_eu.h"
#include "parsing/displayformat.h"
#include "parsing/regionalreaders.h"

namespace {

// One row drives one pass of the caption test: region picks the reader from the table, version
// goes into the sequence record, file is loaded, and the two expected texts are compared with the
// formatted sequence caption and leaf title.
struct CaptionCase
{
    const char* region;
    const char* version;
    const char* file; // below tests/data/regional
    const char* sequenceCaption;
    const char* leafTitle;
};

} // namespace

// Each row runs the same chain: a new sequence record, the region's reader over the fixture, the
// optional fix-up, then the two display functions. A wrong text can therefore come from reading as
// well as from formatting.
TEST_F(RegionalFixture, CaptionsOfEveryRegionAndVersion)
{
    // The leaf suffix has the order sequence, date, type, and an absent part takes its slash with
    // it: us 2.01 gives 0007/2019-03-07/Efficacy Supplement, tw has no date and gives
    // 0002/new-drug-registration, kr has no type and gives 0001/2022-09-14.
    const CaptionCase cases[] = {
        {"eu", "1.4", "eu-1.4/0000/m1/eu/eu-regional.xml", "0004 <Type II variation: new indication>", "Cover <0004/Variation Type II>"},
        {"eu", "2.0", "eu-2.0/0000/m1/eu/eu-regional.xml", "0005 <Type II variation: new indication>", "Cover <0005/Extension>"},
        {"eu", "3.0.1", "eu-3.0.1/0000/m1/eu/eu-regional.xml", "0012 <Worksharing variation of the product information>", "Cover <0012/Variation Type IB>"},
        // Three envelopes: descriptions joined, the type repeated in capitals counted once.
        {"eu", "3.0.2", "eu-3.0.2/0000/m1/eu/eu-regional.xml", "0021 <Grouped type IA variations| Type IA variation (Belgium)| Type IAIN variation (Germany)>", "Cover <0021/Variation Type IAIN, Variation Type IA>"},
        {"us", "2.01", "us-2.01/0000/m1/us/us-regional.xml", "0007", "Cover <0007/2019-03-07/Efficacy Supplement>"},
        // One type per application of the set.
        {"us", "3.3", "us-3.3/0000/m1/us/us-regional.xml", "0003 <Grouped labeling supplement for two applications>", "Cover <0003/Fdast4, Fdast2>"},
        // Numbered by the envelope's sequence number; no date.
        {"tw", "1.0", "tw-1.0/tw-regional.xml", "0002 <Registration>", "Cover <0002/new-drug-registration>"},
        // The first envelope's description.
        {"ch", "1.4", "ch-1.4/ch-regional.xml", "0005 <First envelope>", "Cover <0005/Variation Type II>"},
        {"cn", "1.0", "cn-1.0/cn-regional.xml", "0002 <Supplementary information>", "Cover <0002/supplement>"},
        // The header's document ID stands for the caption.
        {"jp", "1.0", "jp-1.0/jp-regional-index.xml", "JP-APP-0012", "Cover <0012/2020-04-01/new-active-ingredient| new-indication>"},
        {"ca", "2.2", "ca-2.2/ca-regional.xml", "0003 <Response to clarification request>", "Cover <0003/New Drug Submission>"},
        {"gc", "1.1", "gc-1.1/gc-regional.xml", "0002 <Initial application| Second description>", "Cover <0002/A>"},
        {"za", "2.1", "za-2.1/za-regional.xml", "0004", "Cover <0004/Amendment, Variation>"},
        {"au", "3.1", "au-3.1/au-regional.xml", "0007 <Initial Submission>", "Cover <0007/new-chemical-entity>"},
        {"th", "1.0", "th-1.0/th-regional.xml", "0002 <Initial submission>", "Cover <0002/new-drug>"},
        {"jo", "1.0", "jo-1.0/jo-regional.xml", "0003 <Registration dossier>", "Cover <0003/new-registration>"},
        // Dated, without description.
        {"kr", "1.0", "kr-1.0/kr-regional.xml", "0001 (2022-09-14)", "Cover <0001/2022-09-14>"},
    };
    // All three parts are switched on, so a part missing from a leaf title means that the sequence
    // has no such value, not that the display was told to hide it.
    TConfigItem config;
    config.ShowSequence = config.ShowSubmissionDate = config.ShowSubmissionType = true;
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(std::string(c.region) + " " + c.version);
        // A new record for each row keeps envelopes and dates of the previous region out of this
        // one's captions.
        S = std::make_unique<TSubmissionInfo>();
        S->Region = QString::fromLatin1(c.region);
        S->M1DTDVersion = QString::fromLatin1(c.version);
        // Preset number for regions whose reader leaves it alone. The kr row still expects 0001,
        // although its fixture carries 0006 in the admin record, while the tw row expects the 0002
        // read from the file.
        S->SequenceNumber = QStringLiteral("0001");
        // The application record belongs to the parser and outlives the row, so its region has to
        // follow the new sequence.
        parser->ApplicationInfo->Region = S->Region;
        Load(QString::fromLatin1(c.file));
        const auto it = RegionalReaders().constFind(S->Region);
        // Stops the test before the end iterator is dereferenced below, which would be undefined
        // for a region without a table entry.
        ASSERT_NE(it, RegionalReaders().constEnd());
        // The Japanese reader starts at the root element, the others at first. Both readings get
        // the root as third argument too.
        it->Read(*parser, S->Region == QLatin1String("jp") ? root : first, root, S.get());
        // The fix-up is optional in the table, hence the check. It takes the sequence as filled by
        // Read, so it comes second.
        if (it->Fixup)
            it->Fixup(*parser, S.get(), true);

        // The leaf and its node are built by hand, without reading an index file. They point to
        // each other and to S without owning anything, which holds because S is replaced only at
        // the start of the next row.
        TLeafInfo leaf;
        leaf.title = QStringLiteral("Cover");
        leaf.containerFile = QStringLiteral("index.xml");
        leaf.SubmInfo = S.get();
        TItemNodeInfo rec;
        rec.NodeType = ntLeaf;
        rec.LeafInfo = &leaf;
        EXPECT_EQ(GetFormatSubmissionCaption(S.get()), QString::fromUtf8(c.sequenceCaption));
        EXPECT_EQ(GetFormattedLeafTitle(&rec, &config), QString::fromUtf8(c.leafTitle));
    }
}

// Applications are captioned by their INNs: EU from every envelope of the
// sequence, TW from its envelope, each name once whatever its case.
TEST_F(RegionalFixture, ApplicationCaptionsFromTheEnvelopesINNs)
{
    S->Region = QStringLiteral("tw");
    S->M1DTDVersion = QStringLiteral("1.0");
    Load(QStringLiteral("tw-1.0/tw-regional.xml"));
    ReadTWRegional(*parser, first, S.get());
    ASSERT_TRUE(S->TWEnvelope);
    // The fixture lists velorinib, VELORINIB and metformin: the second differs from the first in
    // case alone and is dropped, and the first spelling stays.
    EXPECT_EQ(parser->GetTWINNS(S->TWEnvelope.get()), QStringLiteral("velorinib, metformin"));
    EXPECT_TRUE(parser->GetTWINNS(nullptr).isEmpty());

    for (const char* version : {"2.0", "3.0.1"}) {
        SCOPED_TRACE(version);
        S = std::make_unique<TSubmissionInfo>();
        S->Region = QStringLiteral("eu");
        S->M1DTDVersion = QString::fromLatin1(version);
        // Caption and folder name start with different marker texts, so the equal values checked
        // below can come only from the caption call.
        parser->ApplicationInfo->Caption = QStringLiteral("before");
        parser->ApplicationInfo->AppFolderName = QStringLiteral("folder");
        Load(QStringLiteral("eu-%1/0000/m1/eu/eu-regional.xml").arg(QLatin1String(version)));
        RegionalReaders().value(QStringLiteral("eu")).Read(*parser, first, root, S.get());
        ASSERT_FALSE(S->EuEnvelopeList.isEmpty());
        QStringList inns;
        // The list holds base pointers, so both record classes are tried to reach the INNs.
        for (const TEnvelopeRecord* e : S->EuEnvelopeList) {
            if (const auto* e20 = dynamic_cast<const TEu20Envelope*>(e))
                inns << e20->Inns;
            if (const auto* e30 = dynamic_cast<const TEU30Envelope*>(e))
                inns << e30->Inns;
        }
        // Without this check two empty texts could match and the caption comparison would prove
        // nothing.
        ASSERT_FALSE(inns.isEmpty());
        parser->SpecialBuildForEUApplicationRootCaption(S.get());
        EXPECT_EQ(parser->ApplicationInfo->Caption, TDmParseTexts::JoinUniqueTexts(inns));
        EXPECT_EQ(parser->ApplicationInfo->AppFolderName, parser->ApplicationInfo->Caption);
        // The envelope's numbers and sequence number.
        const TEnvelopeRecord* e = S->EuEnvelopeList.first();
        EXPECT_FALSE(parser->GetEUEnvelopSeqNumber(e).isEmpty());
        EXPECT_FALSE(parser->GetEUEnvelopECTDNumbers(e).isEmpty());
    }
    EXPECT_TRUE(parser->GetEUEnvelopSeqNumber(nullptr).isEmpty());
    EXPECT_TRUE(parser->GetEUEnvelopECTDNumbers(nullptr).isEmpty());
}
