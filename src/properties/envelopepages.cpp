/*
 * Turns a submission's envelope data into the rows and lists of a detail page. Static tables
 * describe the pages by control, label and field path; EnvelopePageValues picks a table, finds the
 * record behind the page, settles on variant 0 or 1 and walks the table to collect the values. A
 * path with "@" reads the sequence, other paths read the record or list item at hand, "-" hides a
 * row, and a compute function steps in where a path is not enough. Display texts depend on the
 * globals DmParse and DmLang, which are tested for null at the time of use.
 */
#include "properties/envelopepages.h"

#include "core/lang/dmlang.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopefieldpath.h"
#include "core/model/envelopes.h"
#include "core/settings/featuretables.h"
#include "core/settings/settings.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "properties/frmdetail.h"
#include "properties/toplineinfo.h"

namespace {

// ---------------------------------------------------------------- lookups

const TApplicationInfo* App() { return DmParse ? DmParse->ApplicationInfo.get() : nullptr; }
// The App lookups hand the code back unchanged while there is no application info, so the page
// shows the raw code instead of a blank. They ask App() on each call, so the tables, which are
// built once, still see application info that arrives later.
QString AppProcedureType(const QString& c) { return App() ? App()->GetProcedureTypeDisplay(c) : c; }
QString AppSubmissionUnitType(const QString& c) { return App() ? App()->GetSubmissionUnitTypeDisplay(c) : c; }
QString AppSubmissionType(const QString& c) { return App() ? App()->GetSubmissionTypeDisplay(c) : c; }
QString AppApplicationType(const QString& c) { return App() ? App()->GetApplicationTypeDisplay(c) : c; }
QString AppRegActivityType(const QString& c) { return App() ? App()->GetRegActivityTypeDisplay(c) : c; }
// A table's Lookup is called with the code alone, so the region is fixed here and in
// THSubmissionType.
QString AUSubmissionType(const QString& c) { return getFormatedSubmissionType(c, QStringLiteral("au")); }
QString THSubmissionType(const QString& c) { return getFormatedSubmissionType(c, QStringLiteral("th")); }
QString LangStr(const char* key) { return DmLang ? DmLang->GetCommonStr(QString::fromLatin1(key)) : QString(); }
// May be null, so callers test the result before they read a feature table from it.
TSettings* Settings() { return DmParse ? DmParse->Settings() : nullptr; }

// ---------------------------------------------------------------- the sequence's fields

struct TSeqField
{
    // The name as it stands in a table path, without the leading "@".
    const char* Name;
    // Returns a list even for single values, so that RelatedSeqNumberList fits the same signature.
    // An empty single value therefore comes back as one empty string, not as an empty list.
    QStringList (*Get)(const TSubmissionInfo&);
};

// ValuesOf compares the part of a path after "@" with these names, case included. A name that is
// not found gives an empty list and no error, so a new "@" path in a row needs its entry here as
// well. "@ProductNameList" is missing on purpose of use: it names list items, and ItemsOf handles
// it.
const std::vector<TSeqField>& SequenceFields()
{
    static const std::vector<TSeqField> fields{
        {"CompanyName", [](const TSubmissionInfo& s) { return QStringList{s.CompanyName}; }},
        {"SubmissionDate", [](const TSubmissionInfo& s) { return QStringList{s.SubmissionDate}; }},
        {"ApplicationNumber", [](const TSubmissionInfo& s) { return QStringList{s.ApplicationNumber}; }},
        {"ApplicationType", [](const TSubmissionInfo& s) { return QStringList{s.ApplicationType}; }},
        {"SubmissionType", [](const TSubmissionInfo& s) { return QStringList{s.SubmissionType}; }},
        {"SequenceNumber", [](const TSubmissionInfo& s) { return QStringList{s.SequenceNumber}; }},
        {"RelatedSeqNumberList", [](const TSubmissionInfo& s) { return s.RelatedSeqNumberList; }},
        {"SequenceDescription", [](const TSubmissionInfo& s) { return QStringList{s.SequenceDescription}; }},
        {"Applicant", [](const TSubmissionInfo& s) { return QStringList{s.Applicant}; }},
        {"ProductNameString", [](const TSubmissionInfo& s) { return QStringList{s.ProductNameString}; }},
        {"SubmissionIdentifier", [](const TSubmissionInfo& s) { return QStringList{s.SubmissionIdentifier}; }},
    };
    return fields;
}

struct TProductField
{
    const char* Name;
    QString TProductName::*Member;
};
// The paths a column can use when its item is a product; another path gives an empty cell.
const TProductField kProductFields[] = {{"ProdType", &TProductName::ProdType}, {"ProdName", &TProductName::ProdName}};

// Reads one path from the first source that applies. A product comes first and hides the others,
// so the submission that ItemsOf passes along with it is not consulted. Then "@" selects the
// sequence, and what is left goes to the record. A missing source or an unknown sequence or
// product field gives an empty list, so callers need no null checks.
QStringList ValuesOf(const TRowSource& src, const QString& path)
{
    if (src.Product) {
        for (const TProductField& f : kProductFields)
            if (path == QLatin1String(f.Name))
                return {src.Product->*f.Member};
        return {};
    }
    // "@SequenceNumber" loses its first character and is looked up as "SequenceNumber" in
    // SequenceFields. A record of the same field name is not touched, which is how one table can
    // mix both sources.
    if (path.startsWith(QLatin1Char('@'))) {
        if (!src.Subm)
            return {};
        const QString name = path.mid(1);
        for (const TSeqField& f : SequenceFields())
            if (name == QLatin1String(f.Name))
                return f.Get(*src.Subm);
        return {};
    }
    return src.Record ? TextsAtPath(*src.Record, path) : QStringList();
}

// Finds what the rows of a list stand for, one source per row. The product list hangs on the
// submission and not on a record, so it has a path of its own here. Record items keep the
// submission, so an "@" path in a column would still reach the sequence.
QList<TRowSource> ItemsOf(const TRowSource& src, const QString& path)
{
    QList<TRowSource> out;
    if (path == QLatin1String("@ProductNameList")) {
        if (src.Subm)
            for (const TProductName* p : src.Subm->ProductNameList)
                if (p)
                    out << TRowSource{nullptr, src.Subm, p};
        return out;
    }
    if (src.Record)
        for (TEnvelopeRecord* r : RecordsAtPath(*src.Record, path))
            out << TRowSource{r, src.Subm};
    return out;
}

// dynamic_cast gives null for a null record as well as for one of another class, so a single test
// in the caller covers both.
template <class T>
T* As(const TRowSource& s) { return dynamic_cast<T*>(s.Record); }

// ---------------------------------------------------------------- computed rows

QStringList USSubmissionUnitType(const TRowSource& s, int)
{
    if (!s.Subm)
        return {};
    // From this version on the type is kept per application, so the row names one for each
    // application that has submission info, in set order and with repeats kept. Other submissions
    // use the single SubmissionType below.
    if (s.Subm->Region == QLatin1String("us") && TTopLineInfo::IsUS33OrLater(s.Subm->M1DTDVersion)) {
        QStringList types;
        if (s.Subm->USAdmin && s.Subm->USAdmin->US33Admin)
            for (const TUS33Application* a : s.Subm->USAdmin->US33Admin->ApplicationSet)
                if (a && a->SubmissionInfo)
                    types << getFormatedSubmissionType(a->SubmissionInfo->SubmissionType, QStringLiteral("us"));
        // With no application the join yields one empty string; SubmissionType is not used in its
        // place.
        return {types.join(QStringLiteral(", "))};
    }
    return {getFormatedSubmissionType(s.Subm->SubmissionType)};
}

QStringList EUAgencyName(const TRowSource& s, int)
{
    if (const auto* e = As<TEu20Envelope>(s)) {
        // The code decides when it is there. A code of blanks counts as missing, and the names "A"
        // and "B" are then shown as "A, B".
        if (!e->AgencyCode.trimmed().isEmpty())
            return {GetEUAgencyName(e->AgencyCode)};
        return {e->AgencyNames.join(QStringLiteral(", "))};
    }
    if (const auto* e = As<TEU30Envelope>(s))
        return {GetEUAgencyName(e->AgencyCode)};
    // Reached without a record or with one of another class; the row then stays visible but has no
    // line.
    return {};
}

QStringList CHParagraph13(const TRowSource& s, int)
{
    const auto* e = As<TCHEnvelope>(s);
    if (!e || !s.Subm)
        return {};
    // Picks the field in which the version keeps this value. The versions are compared as text:
    // "1.1" and an empty version take the first branch, "1.2" to "1.4" the second, "1.5" the last.
    // The order of the tests matters, since "1.1" is also less than "1.5".
    const QString& v = s.Subm->M1DTDVersion;
    if (v < QLatin1String("1.2"))
        return {e->Paragraph13Ltp};
    if (v < QLatin1String("1.5"))
        return {e->Paragraph13Tpa};
    return {e->Article13Tpa};
}

QStringList JPBrandNames(const TRowSource& s, int)
{
    const auto* h = As<TJPHeader>(s);
    if (!h)
        return {};
    QStringList names;
    // Names are gathered from the records first, because the dropping of repeats in JoinBrandNames
    // has to see them together.
    for (const TJPBrandName* b : h->BrandNameList)
        if (b)
            names << b->BrandName;
    return {JoinBrandNames(names)};
}

// The AU 3.0 tables up to "3.0" in text order, the 3.1 tables for exactly "3.1", else none.
const TAU30Features* AUFeatures(const TRowSource& s)
{
    TSettings* set = Settings();
    if (!s.Subm || !set)
        return nullptr;
    // An empty version sorts before "3.0" and so gets the 3.0 tables, while "3.2" gets none.
    // Callers must be ready for null, both for that case and for tables that are not there.
    const QString& v = s.Subm->M1DTDVersion;
    if (v <= QLatin1String("3.0"))
        return set->AU30Feature.get();
    if (v == QLatin1String("3.1"))
        return set->AU31Feature.get();
    return nullptr;
}

QStringList AURegActivityLead(const TRowSource& s, int)
{
    const auto* e = As<TAU30Envelope>(s);
    if (!e || !e->RegActivityLead)
        return {};
    const TAU30Features* f = AUFeatures(s);
    // Without a table the row gets one empty text, not the code. THRegActivityLead differs here
    // and falls back to the code.
    return {f ? f->GetRegAcitvityLeadDisplay(e->RegActivityLead->Code) : QString()};
}

QStringList AUSeqDescription(const TRowSource& s, int)
{
    const auto* e = As<TAU30Envelope>(s);
    if (!e || !e->SequenceDescription)
        return {};
    const TAU30Features* f = AUFeatures(s);
    // Follows AURegActivityLead: no table for the version means an empty text.
    return {f ? f->GetSeqDescDisplay(e->SequenceDescription->Code) : QString()};
}

// The class of the record decides where the code is read, the variant decides which table
// translates it. Variant derives from that same class, so the two agree when EnvelopePageValues
// makes the call.
QStringList THRegActivityLead(const TRowSource& s, int variant)
{
    QString code;
    if (const auto* e = As<TTH092Envelope>(s))
        code = e->RegActivityLead;
    else if (const auto* e10 = As<TTH10Envelope>(s))
        code = e10->RegActivityLead;
    else
        return {};
    TSettings* set = Settings();
    // Without the feature tables the raw code is shown, so the row still tells something.
    if (!set || !set->THFeature)
        return {code};
    // The cast gives both arms of the choice the type TTH092Features, so f refers to the table
    // itself and no copy is made.
    const TTH092Features& f = variant == 1 ? static_cast<const TTH092Features&>(set->THFeature->TH10Features)
                                           : set->THFeature->TH092Features;
    return {f.GetRegAcitvityLeadDisplay(code)};
}

// One row per phone number, the n-th e-mail address beside the n-th number;
// surplus addresses get rows of their own with an empty phone column.
QList<QStringList> TWContacts(const TRowSource& s)
{
    QList<QStringList> rows;
    const auto* e = As<TTWEnvelope>(s);
    if (!e || !e->Applicant)
        return rows;
    const QStringList& phones = e->Applicant->PhoneNumbers;
    const QStringList& mails = e->Applicant->EmailAddress;
    // value() gives an empty string past the end, so the longer list sets the number of rows. One
    // number and three addresses make three rows, the last two without a number.
    for (int i = 0; i < std::max(phones.size(), mails.size()); ++i)
        rows << QStringList{phones.value(i), mails.value(i)};
    return rows;
}

// ---------------------------------------------------------------- the tables

using R = TEnvelopeRow;
using C = TEnvelopeColumn;
constexpr TRowControl Memo = TRowControl::Memo;
constexpr TRowControl ListBox = TRowControl::ListBox;

// Needs no envelope record: the rows read the sequence through "@" paths or USSubmissionUnitType,
// and the list reads the submission's products. ReadsSequence must therefore name this page, or
// its values would stay empty.
const TEnvelopePageDesc& USPage()
{
    // Built on the first call and kept until the program ends, as in the other page functions.
    // Pointers to a table stay valid and can be compared, which EnvelopePageValues does with
    // EUPage().
    static const TEnvelopePageDesc d{
        TFrmDetail::pgSubmInfo, nullptr, "",
        {
            R{.Control = "EdtCompanyName", .Label = "Company Name:", .Field = {"@CompanyName"}},
            R{.Control = "EdtSubmDate", .Label = "Submission Date: (yyyymmdd)", .Field = {"@SubmissionDate"}},
            R{.Control = "EdtAppNumber", .Label = "Application Number:", .Field = {"@ApplicationNumber"}},
            R{.Control = "EdtAppType", .Label = "Application Type:", .Field = {"@ApplicationType"},
              .Lookup = GetUSApplicationTypeDisplay},
            R{.Control = "EdtSubmType", .Label = "Submission Unit Type:", .Compute = USSubmissionUnitType},
            R{.Control = "EdtSeqNumber", .Label = "Sequence Number:", .Field = {"@SequenceNumber"}},
            R{.Control = "lstRelatedSeq", .Label = "Related Sequence(s):", .Kind = ListBox,
              .Field = {"@RelatedSeqNumberList"}, .Listed = true},
            R{.Control = "MMSubmDescUS", .Label = "Description: ", .Kind = Memo,
              .Field = {"@SequenceDescription"}},
        },
        {TEnvelopeList{.Control = "lvProducts", .Label = " Product Description ", .Items = {"@ProductNameList"},
                       .Columns = {C{.Caption = {"Type"}, .Field = {"ProdType"}},
                                   C{.Caption = {"Product Name"}, .Field = {"ProdName"}}}}},
    };
    return d;
}

// Serves EU20 and EU30. Where the two record classes differ, a field has two paths, for variant 0
// and variant 1: the submission type is "SubmissionType" in one and "Submission.SubType" in the
// other. "-" in first place hides the identifier and the unit type in variant 0. The empty second
// path of EdtEuAtc is different: that row stays visible in variant 1 but has no value.
const TEnvelopePageDesc& EUPage()
{
    static const TEnvelopePageDesc d{
        TFrmDetail::pgEnvelopes, "gbEU", "EU Envelope",
        {
            R{.Control = "EdtEuApplication", .Label = "Application:", .Field = {"ApplicationNumbers"}},
            R{.Control = "EdtEuApplicant", .Label = "Applicant:", .Field = {"Applicant"}},
            R{.Control = "EdtEuAgencyName", .Label = "Agency Name:", .Compute = EUAgencyName},
            R{.Control = "EdtEuAtc", .Label = "ATC:", .Field = {"Atcs", ""}},
            R{.Control = "EdtEuSub", .Label = "Submission Type:", .Field = {"SubmissionType", "Submission.SubType"},
              .Lookup = GetEUSubmissionTypeDisplay},
            R{.Control = "EdtEuProcedure", .Label = "Procedure Type:", .Field = {"ProcedureType"},
              .Lookup = GetProcedureTypeValue},
            R{.Control = "EdtEuInvName", .Label = "Invented Name:", .Field = {"InventedNames"}},
            R{.Control = "EdtEuInn", .Label = "INN:", .Field = {"Inns"}},
            R{.Control = "EdtEuIndication", .Label = "Indication:"},
            R{.Control = "EdtEuStrength", .Label = "Strength/Dosage/ROA:"},
            R{.Control = "EdtEuSeq", .Label = "eCTD Sequence:", .Field = {"SeqNumber"}},
            R{.Control = "LBEURelatedSequence", .Label = "Related Sequence(s):", .Kind = ListBox,
              .Field = {"RelatedSeqNumbers"}, .Listed = true},
            R{.Control = "EdtSubmDesc", .Label = "Submission Desc:", .Field = {"SubmissionDesc"}},
            R{.Control = "mmoTracking", .Label = "Tracking Number:", .Kind = Memo,
              .Field = {"TrackingNumbers", "Submission.ProcedureTracking.TrackNumbers"}, .Listed = true},
            R{.Control = "edtSubNumber", .Label = "Submission Number:", .Field = {"SubmissionNumber", "Submission.SubNumber"}},
            R{.Control = "edtSubMode", .Label = "Submission Mode:", .Field = {"SubmissionMode", "Submission.SubMode"}},
            R{.Control = "edtIdentifier", .Label = "Identifier:", .Field = {"-", "Identifier"}},
            R{.Control = "edtSubmUnitType", .Label = "Submission Unit Type:", .Field = {"-", "SubmissionUnitType"},
              .Lookup = GetEUSubmissionUnitTypeValue},
        },
        {},
        "edtSubNumber",
        "countryList",
    };
    return d;
}

// Mixes both sources: the application type comes from the sequence, the other rows need the
// TCHEnvelope, and CHParagraph13 needs both. Without the record even the "@SubmissionType" row
// stays empty, because HasEnvelope is false for the page. Only edtCHECTDSeqNum is then filled,
// with the submission's own sequence number.
const TEnvelopePageDesc& CHPage()
{
    static const TEnvelopePageDesc d{
        TFrmDetail::pgEnvelopes, "gbCH", "CH Envelope",
        {
            R{.Control = "edtCHApplication", .Label = "Application:", .Field = {"ApplicationNumbers"}},
            R{.Control = "edtCHTPA", .Label = "Paragraph 13 TPA:", .Compute = CHParagraph13},
            R{.Control = "lstCHRelated", .Label = "Related Sequence(s):", .Kind = ListBox,
              .Field = {"RelatedECTDSequences"}, .Listed = true},
            R{.Control = "edtCHApplicant", .Label = "Applicant:", .Field = {"Applicant"}},
            R{.Control = "edtCHAgency", .Label = "Agency Name:", .Field = {"Agency"}},
            R{.Control = "edtCHInvented", .Label = "Invented Name:", .Field = {"InventedNames"}},
            R{.Control = "edtCHINN", .Label = "INN:", .Field = {"Inns"}},
            R{.Control = "edtDMFNum", .Label = "DMF Number:", .Field = {"DmfNumber"}},
            R{.Control = "edtDMFHolder", .Label = "DMF Holder:", .Field = {"DmfHolder"}},
            R{.Control = "edtPMFNum", .Label = "PMF Number:", .Field = {"PmfNumber"}},
            R{.Control = "edtPMFHolder", .Label = "PMF Holder:", .Field = {"PmfHolder"}},
            R{.Control = "edtCHECTDSeqNum", .Label = "eCTD Sequence:", .Field = {"ECTDSequence"}},
            R{.Control = "edtCHSubmType", .Label = "Application Type:", .Field = {"@SubmissionType"},
              .Lookup = GetCHSubmissionTypesDisplay},
            R{.Control = "edtCHSubmDesc", .Label = "Description:", .Field = {"SubmissionDesc"}},
        },
        {TEnvelopeList{.Control = "lvGalenicForm", .Label = "Galenic Form:", .Items = {"GalenicForms"},
                       .Columns = {C{.Caption = {"Name"}, .Field = {"Name"}},
                                   C{.Caption = {"Swissmedic.#"}, .Field = {"SwissmedicNumber"}},
                                   C{.Caption = {"Galenic Name"}, .Field = {"GalenicName.Name"}}}}},
        "edtCHECTDSeqNum",
    };
    return d;
}

// Reads the sequence alone, so Variant has no record class to go by and uses the module-1 version.
// The date and description rows are a pair: each needs its second path, since a missing one falls
// back to the first, and both rows could then be visible or hidden together.
const TEnvelopePageDesc& CAPage()
{
    static const TEnvelopePageDesc d{
        TFrmDetail::pgSubmissionInfo, nullptr, "",
        {
            R{.Control = "EdtCAApplicant", .Label = "Applicant:", .Field = {"@Applicant"}},
            R{.Control = "EdtCAPrudctName", .Label = "Product Name:", .Field = {"@ProductNameString"}},
            R{.Control = "EdtCASubmType", .Label = "Submission Type:", .Field = {"@SubmissionType"},
              .Lookup = GetCASubmissionTypeDisplay},
            // Variant 1 is module-1 version "2.2": the description in the date's place.
            R{.Control = "EdtCASubmDate", .Label = "Submission Date:", .Field = {"@SubmissionDate", "-"}},
            R{.Control = "edtDescription", .Label = "Description:", .Field = {"-", "@SequenceDescription"}},
            R{.Control = "EdtCASubmID", .Label = "Submission Identifier:", .Field = {"@SubmissionIdentifier"}},
            R{.Control = "EdtCASequenceNumber", .Label = "Sequence Number:", .Field = {"@SequenceNumber"}},
            R{.Control = "lbCARelatedSequ", .Label = "Related Sequence(s):", .Kind = ListBox,
              .Field = {"@RelatedSeqNumberList"}, .Listed = true},
        },
        {},
    };
    return d;
}

// Reads the header record instead of an envelope. The brand names are computed because they are
// records of their own whose repeats must be dropped, which a plain path would not do. The common
// names keep one row per record in the list below the rows.
const TEnvelopePageDesc& JPPage()
{
    static const TEnvelopePageDesc d{
        TFrmDetail::pgJP, nullptr, "",
        {
            R{.Control = "EdtJpTitle", .Label = "文書タイトル:", .Field = {"DocTitle"}},
            R{.Control = "EdtJpID", .Label = "文書 ID:", .Field = {"DocID"}},
            R{.Control = "EdtJPSubmNumber", .Label = "申請番号:", .Field = {"SubmissionNumber"}},
            R{.Control = "EdtJPBrandName", .Label = "販売名:", .Compute = JPBrandNames},
            R{.Control = "EdtJpApplicant", .Label = "申請者名:", .Field = {"Applicant"}},
            R{.Control = "EdtJpSubmDate", .Label = "申請日:", .Field = {"SubmissionDate"}},
            R{.Control = "EdtJpSubmType", .Label = "申請区分:", .Field = {"SubmissionType"}},
        },
        {TEnvelopeList{.Control = "LVJPCommonName", .Label = "一般名:", .Items = {"CommonNameList"},
                       .Columns = {C{.Caption = {"Sequence#"}, .Field = {"SequenceNumber"}},
                                   C{.Caption = {"Generic Name"}, .Field = {"GenericName"}}}}},
    };
    return d;
}

// Reads the sequence alone, like the US page, and has no lists. The control names are the keys by
// which Row and Text find a value, compared letter by letter, so their spelling has to stay in
// step with the callers.
const TEnvelopePageDesc& KRPage()
{
    static const TEnvelopePageDesc d{
        TFrmDetail::pgKRSubmissionInfo, nullptr, "",
        {
            R{.Control = "edtKRCompayName", .Label = "Compay Name", .Field = {"@CompanyName"}},
            R{.Control = "edtKRProductName", .Label = "Product Name:", .Field = {"@ProductNameString"}},
            R{.Control = "edtKRSubmissionDate", .Label = "Date of Submission:", .Field = {"@SubmissionDate"}},
            R{.Control = "edtKRSequenceNumber", .Label = "Sequence Number:", .Field = {"@SequenceNumber"}},
        },
        {},
    };
    return d;
}

// Uses three kinds of list. The application type spreads five tier fields over the columns of a
// row. The contacts are computed, because numbers and addresses are separate lists that must be
// paired by position; a path per column would join all numbers in one cell. The invented names
// join their licences and codes with CommaText, so a licence that contains a comma can still be
// told from two licences.
const TEnvelopePageDesc& TWPage()
{
    static const TEnvelopePageDesc d{
        TFrmDetail::pgTWEnvelopes, nullptr, "",
        {
            R{.Control = "edtTWId", .Label = "identifier", .Field = {"Identifier"}},
            R{.Control = "edtTWSubObjective", .Label = "submission objective", .Field = {"SubmissionObjective"},
              .Lookup = AppProcedureType},
            R{.Control = "edtTWSubUnitType", .Label = "submission unit type", .Field = {"SubmissionUnitType"},
              .Lookup = AppSubmissionUnitType},
            R{.Control = "edtTWApplicantName", .Label = "applicant name", .Field = {"Applicant.Name"}},
            R{.Control = "edtTWCCA", .Label = "corporate certification authority",
              .Field = {"Applicant.CorporateCertificationAuthority"}},
            R{.Control = "edtTWProType", .Label = "procedure type", .Field = {"ProcedureType"}, .Lookup = AppProcedureType},
            R{.Control = "lstTWInns", .Label = "InnS", .Kind = ListBox, .Field = {"Inns"}, .Listed = true},
            R{.Control = "lstTWRelatedSeq", .Label = "related sequence", .Kind = ListBox, .Field = {"RelatedSeqNumbers"},
              .Listed = true},
            R{.Control = "edtTWsequence", .Label = "sequence", .Field = {"SeqNumber"}},
            R{.Control = "edtTWSubDes", .Label = "submission description", .Field = {"SubmissionDesc"}},
        },
        {
            TEnvelopeList{.Control = "lvTWSubTypeTier", .Label = "application type", .Items = {""},
                          .Columns = {C{.Caption = {"tier1"}, .Field = {"SubmissionTypeTier1"}, .Lookup = AppSubmissionType},
                                      C{.Caption = {"tier2"}, .Field = {"SubmissionTypeTier2"}, .Lookup = AppSubmissionType},
                                      C{.Caption = {"tier3"}, .Field = {"SubmissionTypeTier3"}, .Lookup = AppSubmissionType},
                                      C{.Caption = {"tier4"}, .Field = {"SubmissionTypeTier4"}, .Lookup = AppSubmissionType},
                                      C{.Caption = {"tier5"}, .Field = {"SubmissionTypeTier5"}, .Lookup = AppSubmissionType}}},
            TEnvelopeList{.Control = "lvTWPE", .Label = "",
                          .Columns = {C{.Caption = {"Phone Number"}}, C{.Caption = {"Email address"}}},
                          .Compute = TWContacts},
            TEnvelopeList{.Control = "lvTWInvented", .Label = "", .Items = {"InventedNames"},
                          .Columns = {C{.Caption = {"invented name"}, .Field = {"Name"}},
                                      C{.Caption = {"drug permit license"}, .Field = {"DrugPermitLicenses"}, .CommaText = true},
                                      C{.Caption = {"pre assigned application number"}, .Field = {"PreAssignedApplicationNumber"}},
                                      C{.Caption = {"code"}, .Field = {"Codes"}, .CommaText = true}}},
        },
    };
    return d;
}

// Serves GC10 and GC11 with the same paths, so no field needs a second entry and Variant gives 0
// for both. Which country's record is read depends on the envelope index, as on the EU page.
const TEnvelopePageDesc& GCPage()
{
    static const TEnvelopePageDesc d{
        TFrmDetail::pgGCSubmission, "gbGC", "GC Envelope",
        {
            R{.Control = "edtGCApplicationNumber", .Label = "Application Number:", .Field = {"ApplicationNumbers"}},
            R{.Control = "edtGCApplicant", .Label = "Applicant:", .Field = {"Applicant"}},
            R{.Control = "edtGCAgency", .Label = "Agency Name:", .Field = {"AgencyCode"}, .Lookup = GetGCAgencyName},
            R{.Control = "edtGCAtc", .Label = "ATC:", .Field = {"Atcs"}},
            R{.Control = "edtGCSubmissionType", .Label = "Submission Type:", .Field = {"SubmissionType"},
              .Lookup = GetGCSubmissionTypesDisplay},
            R{.Control = "edtGCProcedureType", .Label = "Procedure Type:", .Field = {"ProcedureType"},
              .Lookup = GetProcedureTypeValue},
            R{.Control = "edtGCInventedName", .Label = "Invented Name:", .Field = {"InventedNames"}},
            R{.Control = "edtGCInn", .Label = "INNs:", .Field = {"Inns"}},
            R{.Control = "edtGCSequenceNumber", .Label = "Sequence Number:", .Field = {"SequenceNumber"}},
            R{.Control = "edtGCRelatedSeq", .Label = "Related Sequences:", .Field = {"RelatedSequences"}},
            R{.Control = "edtGCDescription", .Label = "Description:", .Field = {"SubmissionDesc"}},
        },
        {},
        "edtGCSequenceNumber",
        "cbbGCCountryList",
    };
    return d;
}

// Serves ZA10 and ZA21. The record classes keep the submission under different names,
// "ZASubmission" in variant 0 and "ZASubmissions" in variant 1, so the paths through it are given
// twice. In the applications list the second column changes its caption together with its field,
// from dates to numbers; the two entries must be kept in the same order.
const TEnvelopePageDesc& ZAPage()
{
    static const TEnvelopePageDesc d{
        TFrmDetail::pgZASubmission, nullptr, "",
        {
            R{.Control = "edtZAApplicationNumber", .Label = "Application Number:", .Field = {"ApplicationNumbers"},
              .Separator = ","},
            R{.Control = "edtZAApplicant", .Label = "Applicant:", .Field = {"Applicant"}},
            R{.Control = "edtZAProprietaryName", .Label = "Proprietary Name:", .Field = {"ProprietaryNames"},
              .Separator = ","},
            R{.Control = "edtZADosageForm", .Label = "Dosage Form:", .Field = {"DosageForms"}, .Separator = ","},
            R{.Control = "edtZAInns", .Label = "INNs:", .Field = {"Inns"}, .Separator = ","},
            R{.Control = "edtZASequenceNumber", .Label = "Sequence Number:", .Field = {"SequenceNumber"}},
            R{.Control = "edtZARelatedSequence", .Label = "Related Sequences:", .Field = {"RelatedSequences"},
              .Separator = ","},
            R{.Control = "edtZASubmissionType", .Label = "Submission Type:",
              .Field = {"ZASubmission.SubmissionType", "ZASubmissions.SubmissionType"}, .Separator = ",",
              .Lookup = GetZASubmissionTypesDisplay},
        },
        {
            TEnvelopeList{.Control = "lvZAMultipleApplications", .Label = "Multiple Application:",
                          .Items = {"MultipleApplications"},
                          .Columns = {C{.Caption = {"Proprietary Names"}, .Field = {"ProprietaryNames"}},
                                      C{.Caption = {"Date Of Applications", "Application Numbers"},
                                        .Field = {"DateOfApplications", "ApplicationNumbers"}}}},
            TEnvelopeList{.Control = "lvZAEfficacy", .Label = "Efficacy:",
                          .Items = {"ZASubmission.Efficacies", "ZASubmissions.Efficacies"},
                          .Columns = {C{.Caption = {"Description"}, .Field = {"Desc"}},
                                      C{.Caption = {"Data Type"}, .Field = {"DataType"},
                                        .Lookup = GetEfficacyDataTypeDisplay}}},
        },
    };
    return d;
}

// Two rows are computed although each shows a single code: the table that translates it depends on
// the module-1 version, and a Lookup sees nothing but the code. The submission type needs only the
// fixed region and can use a Lookup.
const TEnvelopePageDesc& AUPage()
{
    static const TEnvelopePageDesc d{
        TFrmDetail::pgAUSubmission, nullptr, "",
        {
            R{.Control = "edtAUSubmissionID", .Label = "Submission ID:", .Field = {"eSubID"}},
            R{.Control = "edtAUARTGNumber", .Label = "ARTG Number:", .Field = {"ArtgNumbers"}},
            R{.Control = "edtAUApplicant", .Label = "Applicant:", .Field = {"Applicant"}},
            R{.Control = "edtAUSequenceNumber", .Label = "Sequence Number:", .Field = {"SequenceNumber"}},
            R{.Control = "edtAURelatedSequence", .Label = "Related Sequence:", .Field = {"RelatedSequenceNumber"}},
            R{.Control = "edtAUSubmissionType", .Label = "Submission Type:", .Field = {"SequenceType.Code"},
              .Lookup = AUSubmissionType},
            R{.Control = "edtAUANNs", .Label = "ANNs:", .Field = {"Aans"}},
            R{.Control = "edtAUProductNames", .Label = "Product Names:", .Field = {"ProductNames"}},
            R{.Control = "edtAURegActivityLead", .Label = "Reg Activity Lead:", .Compute = AURegActivityLead},
            R{.Control = "edtAUSeqDesc", .Label = "Sequence Description:", .Compute = AUSeqDescription},
        },
        {},
    };
    return d;
}

// Serves TH092 and TH10. Variant 1 adds the licensee's type, name and e-mail, hidden by "-" in
// variant 0. The plain licensee row has one path and so stays visible in both.
const TEnvelopePageDesc& THPage()
{
    static const TEnvelopePageDesc d{
        TFrmDetail::pgTHSubmission, nullptr, "",
        {
            R{.Control = "edtTHSubmissionID", .Label = "Submission ID:", .Field = {"ESubmissionID"}},
            R{.Control = "edtTHSequenceNumber", .Label = "Sequence Number:", .Field = {"SequenceNumber"}},
            R{.Control = "edtTHSequenceType", .Label = "Submission Type:", .Field = {"SequenceType"},
              .Lookup = THSubmissionType},
            R{.Control = "edtTHRegActivityLead", .Label = "Regulatory Activity Lead:", .Compute = THRegActivityLead},
            R{.Control = "edtTHProductNames", .Label = "Product Names:", .Field = {"ProductNames"}},
            R{.Control = "edtTHINNs", .Label = "INNs:", .Field = {"Inns"}},
            R{.Control = "edtTHLicensee", .Label = "Licensee:", .Field = {"Licensee"}},
            // The licensee rows of version 1.0 (variant 1).
            R{.Control = "edtTHLicenseeType", .Label = "Licensee Type:", .Field = {"-", "LicenseeType"}},
            R{.Control = "edtTHLicenseeName", .Label = "Licensee Name:", .Field = {"-", "LicenseeName"}},
            R{.Control = "edtTHContactEmail", .Label = "Contact email:", .Field = {"-", "Email"}},
            R{.Control = "edtTHRelatedSequence", .Label = "Related Sequence:", .Field = {"RelatedSequence"}},
            R{.Control = "edtTHSeqDescription", .Label = "Sequence Description:", .Field = {"SeqDescription"}},
        },
        {},
    };
    return d;
}

// Each field has one path, as Variant gives 0 for this page. When there is no TJO10Envelope,
// edtJOSequenceNumber still shows the submission's sequence number and the other rows stay empty.
const TEnvelopePageDesc& JOPage()
{
    static const TEnvelopePageDesc d{
        TFrmDetail::pgJOSubmission, nullptr, "",
        {
            R{.Control = "edtJOAppNumber", .Label = "Application Number:", .Field = {"Applications"}},
            R{.Control = "edtJOUUID", .Label = "UUID:", .Field = {"Identifier"}},
            R{.Control = "edtJOApplicant", .Label = "Applicant:", .Field = {"Applicant"}},
            R{.Control = "edtJOMAH", .Label = "MAH:", .Field = {"Mah"}},
            R{.Control = "edtJOAgency", .Label = "Agency Name:", .Field = {"Agency"}, .Lookup = GetJOAgencyName},
            R{.Control = "edtJOATC", .Label = "ATC:", .Field = {"Atcs"}},
            R{.Control = "edtJOSubmType", .Label = "Submission Type:", .Field = {"SubmissionType"},
              .Lookup = GetJOSubmissionTypeDisplay},
            R{.Control = "edtJOSubmUType", .Label = "Submission Unit Type:", .Field = {"SubmissionUnitType"},
              .Lookup = GetJOSubmissionUnitTypeDisplay},
            R{.Control = "edtJOProcedureType", .Label = "Procedure Type:", .Field = {"ProcedureType"},
              .Lookup = GetProcedureTypeValue},
            R{.Control = "edtJOInventedName", .Label = "Invented Name:", .Field = {"InventedNames"}},
            R{.Control = "edtJOINN", .Label = "INN:", .Field = {"Inns"}},
            R{.Control = "edtJOSequenceNumber", .Label = "Sequence Number:", .Field = {"SequenceNumber"}},
            R{.Control = "edtJORelatedSequence", .Label = "Related Sequence:", .Field = {"RelatedSequences"}},
            R{.Control = "edtJOSubmDesc", .Label = "Submission Description:", .Field = {"SubmissionDescription"}},
            R{.Control = "edtJOTrackingNumber", .Label = "Tracking Number:", .Field = {"TrackingNumbers"}},
        },
        {},
        "edtJOSequenceNumber",
    };
    return d;
}

// The type rows are translated through the application info, so they show raw codes until it is
// there. AppProcedureType serves the product type here and the procedure type on the TW page, so a
// change to that lookup affects both.
const TEnvelopePageDesc& CNPage()
{
    static const TEnvelopePageDesc d{
        TFrmDetail::pgCNSubmission, nullptr, "",
        {
            R{.Control = "edtCNApplicationID", .Label = "申请编号：", .Field = {"ApplicationID"}},
            R{.Control = "edtCNApplicationType", .Label = "申请类型：", .Field = {"ApplicationType"},
              .Lookup = AppApplicationType},
            R{.Control = "edtCNProductType", .Label = "产品类型：", .Field = {"ProductType"}, .Lookup = AppProcedureType},
            R{.Control = "edtCNProductNumber", .Label = "原始编号：", .Field = {"ProductNumber"}},
            R{.Control = "edtCNRelatedSequence", .Label = "相关序列：", .Field = {"RelatedSequence"}},
            R{.Control = "edtCNRegActivityType", .Label = "注册行为类型：", .Field = {"RegulatoryActivityType"},
              .Lookup = AppRegActivityType},
            R{.Control = "edtCNSequence", .Label = "序列号：", .Field = {"SequenceNumber"}},
            R{.Control = "edtCNSequenceType", .Label = "序列类型：", .Field = {"SequenceType"},
              .Lookup = AppSubmissionUnitType},
            R{.Control = "mmoCNSequenceDescription", .Label = "序列描述：", .Kind = Memo, .Field = {"SequenceDescription"}},
            R{.Control = "edtCNContactName", .Label = "联系人姓名：", .Field = {"SequenceContact.name"}},
            R{.Control = "edtCNContactPhone", .Label = "联系电话：", .Field = {"SequenceContact.phone"}},
            R{.Control = "edtCNContactMail", .Label = "邮箱：", .Field = {"SequenceContact.email"}},
        },
        {},
    };
    return d;
}

// ---------------------------------------------------------------- records

template <class... T>
TEnvelopeRecord* FirstOf(const QList<TEnvelopeRecord*>& list)
{
    // Position in the list decides, not the order of the classes named: with two classes asked
    // for, the first record of either one wins. Null entries and records of other classes are
    // passed over.
    for (TEnvelopeRecord* r : list)
        if (r && (dynamic_cast<T*>(r) || ...))
            return r;
    return nullptr;
}

// The record the page reads (null: none); envelope is the country switch's index.
TEnvelopeRecord* PageRecord(const TSubmissionInfo& s, TEnvelopePage page, int envelope)
{
    switch (page) {
    case TEnvelopePage::EU20:
    case TEnvelopePage::EU30:
    case TEnvelopePage::GC10:
    // value() gives null for an index outside the list, negative ones included, and
    // CountryEnvelopes gives null for a record that does not fit. Both end up as a page without an
    // envelope.
    case TEnvelopePage::GC11: return CountryEnvelopes(&s, page).value(envelope);
    case TEnvelopePage::CH: return FirstOf<TCHEnvelope>(s.CHEnvelopeList);
    case TEnvelopePage::JP: return s.JPHeader.get();
    case TEnvelopePage::TW: return s.TWEnvelope.get();
    case TEnvelopePage::ZA10:
    // Either class is accepted for either page. The record found may thus belong to the other
    // version than the page asked for, which is why Variant looks at its class.
    case TEnvelopePage::ZA21: return FirstOf<TZA10Envelope, TZA21Envelope>(s.ZAEnvelopeList);
    case TEnvelopePage::AU: return FirstOf<TAU30Envelope>(s.AUEnvelopeList);
    case TEnvelopePage::TH092:
    case TEnvelopePage::TH10: return FirstOf<TTH092Envelope, TTH10Envelope>(s.THEnvelopeList);
    case TEnvelopePage::JO10: return FirstOf<TJO10Envelope>(s.JOEnvelopeList);
    case TEnvelopePage::CN: {
        // FirstOf takes a list of TEnvelopeRecord pointers, so the pointers are gathered into one;
        // the records themselves are not copied.
        QList<TEnvelopeRecord*> all;
        for (TEnvelopeRecord* r : s.EnvelopeList)
            all << r;
        return FirstOf<TCNEnvelope>(all);
    }
    // Null is the expected result here: the first three pages read the sequence and are let
    // through by ReadsSequence.
    case TEnvelopePage::US:
    case TEnvelopePage::CA:
    case TEnvelopePage::KR:
    case TEnvelopePage::None: break;
    }
    return nullptr;
}

// Lets a page count as having an envelope although PageRecord gives null for it. A page whose rows
// use only "@" paths has to be named here, or EnvelopePageValues leaves its rows and lists empty.
bool ReadsSequence(TEnvelopePage page)
{
    return page == TEnvelopePage::US || page == TEnvelopePage::CA || page == TEnvelopePage::KR;
}

// The table variant: the record's own class where the versions differ, the version for ca.
int Variant(const TSubmissionInfo& s, TEnvelopePage page, const TEnvelopeRecord* r)
{
    // With no record there is no class to ask, so the page decides. It still matters, because
    // visibility and captions are set without a record too: TH10 gives 1, and the licensee type
    // row stays visible, though empty.
    if (!r && (page == TEnvelopePage::EU30 || page == TEnvelopePage::ZA21 || page == TEnvelopePage::TH10))
        return 1;
    // A record outranks the page: a TEU30Envelope gives 1 even when the page is EU20. The result
    // is used as an index into the fields, items and captions of the tables, so a new variant
    // needs room there first.
    switch (page) {
    case TEnvelopePage::EU20:
    case TEnvelopePage::EU30: return dynamic_cast<const TEU30Envelope*>(r) ? 1 : 0;
    case TEnvelopePage::ZA10:
    case TEnvelopePage::ZA21: return dynamic_cast<const TZA21Envelope*>(r) ? 1 : 0;
    case TEnvelopePage::TH092:
    case TEnvelopePage::TH10: return dynamic_cast<const TTH10Envelope*>(r) ? 1 : 0;
    // Exactly "2.2" counts; an earlier, later or empty version gets variant 0.
    case TEnvelopePage::CA: return s.M1DTDVersion == QLatin1String("2.2") ? 1 : 0;
    default: return 0;
    }
}

// Makes one cell of a column's values. The lookup runs on each value before they are joined, so it
// sees single codes, and CommaText quotes the display text and not the code. The values "a b" and
// "c" become "a b, c", or with CommaText "a b" in quotes, then a comma and c. No values give an
// empty cell.
QString Cell(const QStringList& values, const TEnvelopeColumn& c)
{
    QStringList v = values;
    if (c.Lookup)
        for (QString& x : v)
            x = c.Lookup(x);
    return c.CommaText ? CommaText(v) : v.join(QStringLiteral(", "));
}

} // namespace

// Pages that are versions of one another share a table, and Variant tells them apart afterwards.
// The result points to a static table that the caller must not delete; it is null for None, so it
// has to be tested.
const TEnvelopePageDesc* EnvelopePageDesc(TEnvelopePage page)
{
    switch (page) {
    case TEnvelopePage::US: return &USPage();
    case TEnvelopePage::EU20:
    case TEnvelopePage::EU30: return &EUPage();
    case TEnvelopePage::CH: return &CHPage();
    case TEnvelopePage::CA: return &CAPage();
    case TEnvelopePage::JP: return &JPPage();
    case TEnvelopePage::KR: return &KRPage();
    case TEnvelopePage::TW: return &TWPage();
    case TEnvelopePage::GC10:
    case TEnvelopePage::GC11: return &GCPage();
    case TEnvelopePage::ZA10:
    case TEnvelopePage::ZA21: return &ZAPage();
    case TEnvelopePage::AU: return &AUPage();
    case TEnvelopePage::TH092:
    case TEnvelopePage::TH10: return &THPage();
    case TEnvelopePage::JO10: return &JOPage();
    case TEnvelopePage::CN: return &CNPage();
    case TEnvelopePage::None: break;
    }
    return nullptr;
}

// Holds each table once, so the versions that share one do not repeat it: EU20 and EU30 are the
// single entry EUPage(). A new table has to be added here as well as to the switch in
// EnvelopePageDesc.
QList<const TEnvelopePageDesc*> EnvelopePageDescs()
{
    return {&USPage(), &EUPage(), &CHPage(), &CAPage(), &JPPage(), &GCPage(), &ZAPage(),
            &AUPage(), &THPage(), &JOPage(), &CNPage(), &KRPage(), &TWPage()};
}

QList<TEnvelopeRecord*> CountryEnvelopes(const TSubmissionInfo* subm, TEnvelopePage page)
{
    QList<TEnvelopeRecord*> out;
    if (!subm)
        return out;
    const bool eu = page == TEnvelopePage::EU20 || page == TEnvelopePage::EU30;
    const bool gc = page == TEnvelopePage::GC10 || page == TEnvelopePage::GC11;
    // For a page that is neither, this binds to the GC list, but the next test returns before the
    // list is read.
    const QList<TEnvelopeRecord*>& list = eu ? subm->EuEnvelopeList : subm->GCEnvelopeList;
    if (!eu && !gc)
        return out;
    for (TEnvelopeRecord* r : list) {
        // Both classes of a region fit either of its pages, so the result does not depend on which
        // version was asked for.
        const bool fits = eu ? (dynamic_cast<TEu20Envelope*>(r) || dynamic_cast<TEU30Envelope*>(r))
                             : (dynamic_cast<TGC10Envelope*>(r) || dynamic_cast<TGC15Envelope*>(r));
        // A record that does not fit leaves a null in its place instead of being dropped, so
        // positions stay those of the submission's list. If the second of three does not fit,
        // index 2 still means the third. Callers must expect null entries.
        out << (fits ? r : nullptr);
    }
    return out;
}

// The record's class outranks the page passed in, which serves only as the answer for null and for
// other classes. A country switch can thus move between versions when the envelopes of one
// submission differ in class.
TEnvelopePage PageOfEnvelope(const TEnvelopeRecord* record, TEnvelopePage page)
{
    if (dynamic_cast<const TEu20Envelope*>(record))
        return TEnvelopePage::EU20;
    if (dynamic_cast<const TEU30Envelope*>(record))
        return TEnvelopePage::EU30;
    if (dynamic_cast<const TGC10Envelope*>(record))
        return TEnvelopePage::GC10;
    if (dynamic_cast<const TGC15Envelope*>(record))
        return TEnvelopePage::GC11;
    return page;
}

// Joins items so that the borders between them stay readable. An item with a space, a control
// character, a comma or a quote is put in quotes, and quotes inside it are doubled: the items a,b
// and c give "a,b",c and the item x"y gives "x""y".
QString CommaText(const QStringList& items)
{
    QStringList out;
    for (const QString& item : items) {
        // An empty item is written as two quotes, so a list holding one empty item differs from an
        // empty list, which gives no text.
        bool quote = item.isEmpty();
        for (const QChar c : item)
            if (c <= QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('"'))
                quote = true;
        if (quote) {
            QString q = item;
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            out << item;
        }
    }
    return out.join(QLatin1Char(','));
}

// Keeps the first spelling of each name and the order of first appearance: "Abc", "ABC" and "Xyz"
// give "Abc, Xyz". An empty name is treated like the others and is kept once.
QString JoinBrandNames(const QStringList& names)
{
    QStringList kept;
    for (const QString& n : names) {
        bool seen = false;
        for (const QString& k : kept)
            if (k.compare(n, Qt::CaseInsensitive) == 0)
                seen = true;
        if (!seen)
            kept << n;
    }
    return kept.join(QStringLiteral(", "));
}

// Joins the lines of a row with line breaks. An unknown control and a row without lines both give
// an empty string; use Row to tell them apart.
QString TEnvelopePageValues::Text(const QString& control) const
{
    const TEnvelopeRowValue* r = Row(control);
    return r ? r->Lines.join(QLatin1Char('\n')) : QString();
}

// The pointer leads into Rows, so it is valid only while this object lives and Rows is not
// changed. Hidden rows are found too, so look at Visible before showing one.
const TEnvelopeRowValue* TEnvelopePageValues::Row(const QString& control) const
{
    for (const TEnvelopeRowValue& r : Rows)
        if (r.Control == control)
            return &r;
    return nullptr;
}

// The same rule as for Row: null for an unknown control, and the pointer lasts no longer than
// Lists stays as it is.
const TEnvelopeListValue* TEnvelopePageValues::List(const QString& control) const
{
    for (const TEnvelopeListValue& l : Lists)
        if (l.Control == control)
            return &l;
    return nullptr;
}

// Fills the values in a fixed order: countries, record, variant, rows, lists. The variant depends
// on the record, and rows and lists depend on both. Rows and lists follow the order of the table
// and are added even when there is nothing to show in them, so each control of the page can be
// found in the result.
TEnvelopePageValues EnvelopePageValues(const TSubmissionInfo* subm, TEnvelopePage page, int envelope)
{
    TEnvelopePageValues v;
    v.Page = page;
    const TEnvelopePageDesc* d = EnvelopePageDesc(page);
    // For None or without a submission only Page is set; rows, lists and countries stay empty.
    if (!d || !subm)
        return v;
    v.PageIndex = d->PageIndex;
    v.Caption = page == TEnvelopePage::JP ? QStringLiteral("msg.mainunit.jpheader.caption")
                                          : QStringLiteral("ectd.subm.info");

    if (d->CountryList) {
        for (TEnvelopeRecord* r : CountryEnvelopes(subm, page)) {
            // A null record still adds an entry, with an empty country before the dash. The n-th
            // entry thus stays the record that envelope n selects in PageRecord.
            QString country;
            if (r)
                country = TextsAtPath(*r, QStringLiteral("Country")).value(0);
            v.Countries << country + QStringLiteral(" - ") + GetDestinationCodeValue(country);
        }
        // The placeholder has no record behind it: index 0 then finds none and HasEnvelope becomes
        // false. The EU text is fixed, the other one comes from the language table.
        if (v.Countries.isEmpty())
            v.Countries << (d == &EUPage() ? QStringLiteral("<none>")
                                           : QStringLiteral("<") + LangStr("str.none") + QStringLiteral(">"));
    }

    TEnvelopeRecord* record = PageRecord(*subm, page, envelope);
    // From here on this flag, not the record, decides whether values are read, so that the
    // sequence pages get theirs with a null record.
    v.HasEnvelope = record || ReadsSequence(page);
    const int variant = Variant(*subm, page, record);
    const TRowSource src{record, subm, nullptr};

    for (const TEnvelopeRow& row : d->Rows) {
        TEnvelopeRowValue rv;
        rv.Control = QString::fromLatin1(row.Control);
        // A missing second path means that the versions agree, so the first one serves both.
        const char* field = row.Field[variant] ? row.Field[variant] : row.Field[0];
        // A hidden row is still added below, with Visible false and no lines. For edtIdentifier,
        // "-" hides it in variant 0 and "Identifier" shows it in variant 1.
        rv.Visible = QLatin1String(field) != QLatin1String("-");
        if (v.HasEnvelope && rv.Visible) {
            // A compute function takes the place of the path. An empty path reads nothing, which
            // leaves the row visible and blank.
            QStringList values = row.Compute ? row.Compute(src, variant)
                                             : (*field ? ValuesOf(src, QString::fromLatin1(field)) : QStringList());
            // Runs before the values are joined, because a lookup takes one code at a time;
            // computed values pass through it too.
            if (row.Lookup)
                for (QString& x : values)
                    x = row.Lookup(x);
            // A listed row keeps one line per value, so "0001" and "0002" make two lines.
            // Otherwise they share one line with the row's separator, as "0001,0002" on the ZA
            // page. No values give no line at all.
            if (row.Listed)
                rv.Lines = values;
            else if (!values.isEmpty())
                rv.Lines = QStringList{values.join(QString::fromUtf8(row.Separator))};
        } else if (!v.HasEnvelope && d->SequenceOnly && rv.Control == QLatin1String(d->SequenceOnly)) {
            // A submission without an envelope record still knows its own sequence number, so the
            // one row named by the table shows that and the others stay empty.
            rv.Lines = QStringList{subm->SequenceNumber};
        }
        v.Rows << rv;
    }

    for (const TEnvelopeList& list : d->Lists) {
        TEnvelopeListValue lv;
        lv.Control = QString::fromLatin1(list.Control);
        // Captions are set before HasEnvelope is asked, so an empty list still has its headings.
        for (const TEnvelopeColumn& c : list.Columns)
            lv.Columns << QString::fromUtf8(c.Caption[variant] ? c.Caption[variant] : c.Caption[0]);
        if (v.HasEnvelope) {
            if (list.Compute) {
                // The function delivers finished rows, so the columns' fields, lookups and
                // CommaText are not applied. It must give as many cells per row as there are
                // columns, in their order.
                lv.Rows = list.Compute(src);
            } else {
                const char* items = list.Items[variant] ? list.Items[variant] : list.Items[0];
                for (const TRowSource& item : ItemsOf(src, QString::fromLatin1(items))) {
                    QStringList cells;
                    for (const TEnvelopeColumn& c : list.Columns) {
                        const char* f = c.Field[variant] ? c.Field[variant] : c.Field[0];
                        // The path is read from the item, not from the page's record. A field
                        // without a value adds an empty cell, which keeps the later cells under
                        // their headings.
                        cells << Cell(ValuesOf(item, QString::fromLatin1(f)), c);
                    }
                    lv.Rows << cells;
                }
            }
        }
        v.Lists << lv;
    }
    return v;
}
