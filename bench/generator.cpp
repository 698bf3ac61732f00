/*
 * Generates a synthetic application of numbered sequences, together with a list of the state in
 * which each leaf must end, and reads that list back. Generate checks the options and runs a
 * Generator, which builds the sequences in ascending order: leaves are collected per section, then
 * rendered as PDF and XML. Documents, expected leaves and random state carry over between
 * sequences, so that later ones can append to, replace or delete earlier documents. Contents are
 * made on the calling thread from one seeded stream, while FileWriter's threads just create the
 * files. Adding, removing or reordering a random draw therefore changes everything generated after
 * it for the same seed.
 */
#include "generator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace bench {

// This spelling goes into the operation attribute, the PDF text and the expected file, and
// ParseOperation compares against it, so writer and reader stay in step. The return after the
// switch covers a value outside the enumerators.
const char* OperationName(Operation op)
{
    switch (op) {
    case Operation::New: return "new";
    case Operation::Append: return "append";
    case Operation::Replace: return "replace";
    case Operation::Delete: return "delete";
    }
    return "new";
}

// The spelling used for outcomes in the expected file. ParseOutcome is its inverse, so a renamed
// outcome makes files written earlier unreadable.
const char* OutcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Current: return "current";
    case Outcome::Appended: return "appended";
    case Outcome::Replaced: return "replaced";
    case Outcome::Deleted: return "deleted";
    }
    return "current";
}

// Tries the name of each operation in turn. The match is exact and case-sensitive, and op keeps
// its old value when nothing matches.
bool ParseOperation(const QString& text, Operation& op)
{
    for (Operation o : {Operation::New, Operation::Append, Operation::Replace, Operation::Delete})
        if (text == QLatin1String(OperationName(o))) {
            op = o;
            return true;
        }
    return false;
}

// Works as ParseOperation does: an exact match against OutcomeName, with outcome left untouched on
// failure.
bool ParseOutcome(const QString& text, Outcome& outcome)
{
    for (Outcome o : {Outcome::Current, Outcome::Appended, Outcome::Replaced, Outcome::Deleted})
        if (text == QLatin1String(OutcomeName(o))) {
            outcome = o;
            return true;
        }
    return false;
}

// Rebuilds both count arrays from the leaves, indexed by enumerator value. The generator calls it
// once all outcomes are settled, and the reader calls it to check the totals stated in the file.
void Expected::Recount()
{
    operationCounts.fill(0);
    outcomeCounts.fill(0);
    for (const ExpectedLeaf& leaf : leaves) {
        ++operationCounts[static_cast<int>(leaf.operation)];
        ++outcomeCounts[static_cast<int>(leaf.outcome)];
    }
}

namespace {

// ------------------------------------------------------------------ randomness

// splitmix64: the same numbers on every platform and standard library.
class Rng
{
public:
    // The seed alone determines the start state, so equal seeds give equal streams.
    explicit Rng(std::uint64_t seed) : m_state(seed ^ 0x6a09e667f3bcc909ULL) {}
    // Steps the state by a fixed odd amount, then mixes a copy of it. Unsigned arithmetic wraps by
    // definition, so the overflow is intended and the results are the same everywhere.
    std::uint64_t Next()
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n of 0 or less it returns 0 without drawing, so the stream does not
    // advance. The slight bias of the modulo is negligible for the small ranges used here.
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t m_state;
};

// ------------------------------------------------------------------ the sections

struct Elem
{
    // Both pointers refer to string literals and are not owned. WriteSlots treats two elements as
    // the same section only if name and attributes both match.
    const char* name;
    const char* attrs; // written as is after the name, "" or ' a="v"'
};

// A section that holds leaves. The catalogue lists them in the order of the DTDs, with
// a section's own leaves before those of its children, so that writing them in
// catalogue order gives valid nesting.
struct Slot
{
    int module;               // 1 to 5
    // In modules 2 to 5 the first entry is the module element itself, which WriteSlots leaves out
    // through skipFirstLevel. Module 1 paths start one level lower and are written whole.
    std::vector<Elem> path;   // below the module element (module 1: below m1-eu / m1-regional)
    std::string folder;       // documents folder, relative to the sequence (module 1: to the regional file)
    // Also the start of the file names that AddNew makes.
    std::string key;          // part of the leaf IDs
    const char* title;
    // A weight of 0 keeps ChooseSlot from drawing the section; its leaves have to be placed
    // explicitly, as the cover letter is.
    int weight;               // share among the catalog of its module
    // FillContainer sends such a section to AddStudy, which uses several leaves at once, and
    // ChooseSlot offers it only when the remaining budget allows that.
    bool study = false;       // new documents come as studies with a study tagging file
    // When false, AddNew does not record the document, so Pick cannot find it later.
    bool lifecycle = true;    // documents here are modified by later sequences
};

// Used as the first path element of the catalogue and as the module tags in Sequence, so that both
// name the same element.
const char* kM2 = "m2-common-technical-document-summaries";
const char* kM3 = "m3-quality";
const char* kM4 = "m4-nonclinical-study-reports";
const char* kM5 = "m5-clinical-study-reports";

// The attribute texts start with a blank because they are pasted straight after the element name.
// They are written without escaping, so they must already be valid XML attributes.
#define SUB1 " substance=\"brenzoparin\" manufacturer=\"Oakhollow Fine Chemicals Ltd\""
#define SUB2 " substance=\"brenzoparin\" manufacturer=\"Quillmere Synthesis GmbH\""
#define PROD " product-name=\"Brenzopa 20 mg tablets\" dosageform=\"tablet\" manufacturer=\"Harrowgate Pharma B.V.\""
#define IND " indication=\"chronic heart failure\""

// The catalogue of modules 2 to 5. A position in it identifies a section in Doc and in the
// per-section leaf lists, and ChooseSlot walks the weights in this order. Reordering entries
// therefore changes the documents made from a given seed, besides the nesting of the output.
std::vector<Slot> IchSlots()
{
    // Shared ancestors are defined once, so the paths of neighbouring sections hold equal elements
    // and WriteSlots can keep the common part open.
    const Elem m2{kM2, ""}, m3{kM3, ""}, m4{kM4, ""}, m5{kM5, ""};
    const Elem qos{"m2-3-quality-overall-summary", ""};
    const Elem s26{"m2-6-nonclinical-written-and-tabulated-summaries", ""};
    const Elem s27{"m2-7-clinical-summary", ""};
    const Elem body{"m3-2-body-of-data", ""};
    const Elem sub1{"m3-2-s-drug-substance", SUB1}, sub2{"m3-2-s-drug-substance", SUB2};
    const Elem prod{"m3-2-p-drug-product", PROD};
    const Elem rep{"m4-2-study-reports", ""};
    const Elem pharm{"m4-2-1-pharmacology", ""}, pk{"m4-2-2-pharmacokinetics", ""}, tox{"m4-2-3-toxicology", ""};
    const Elem geno{"m4-2-3-3-genotoxicity", ""};
    const Elem repro{"m4-2-3-5-reproductive-and-developmental-toxicity", ""};
    const Elem csr{"m5-3-clinical-study-reports", ""};
    const Elem bio{"m5-3-1-reports-of-biopharmaceutic-studies", ""};
    const Elem hpk{"m5-3-3-reports-of-human-pharmacokinetics-pk-studies", ""};
    const Elem eff{"m5-3-5-reports-of-efficacy-and-safety-studies", IND};

    std::vector<Slot> s;
    // Every section added here takes part in the lifecycle; study is off unless the last argument
    // says otherwise.
    auto add = [&](int module, std::vector<Elem> path, std::string folder, std::string key, const char* title, int weight,
                   bool study = false) { s.push_back(Slot{module, std::move(path), folder, key, title, weight, study, true}); };

    add(2, {m2, {"m2-2-introduction", ""}}, "m2/22-intro", "m22", "Introduction to the summaries", 1);
    add(2, {m2, qos}, "m2/23-qos", "m23", "Quality overall summary", 2);
    add(2, {m2, qos, {"m2-3-s-drug-substance", SUB1}}, "m2/23-qos", "m23s", "Quality overall summary - drug substance", 2);
    add(2, {m2, qos, {"m2-3-p-drug-product", PROD}}, "m2/23-qos", "m23p", "Quality overall summary - drug product", 2);
    add(2, {m2, {"m2-4-nonclinical-overview", ""}}, "m2/24-nonclin-over", "m24", "Nonclinical overview", 2);
    add(2, {m2, {"m2-5-clinical-overview", ""}}, "m2/25-clin-over", "m25", "Clinical overview", 3);
    add(2, {m2, s26, {"m2-6-2-pharmacology-written-summary", ""}}, "m2/26-nonclin-sum", "m262", "Pharmacology written summary", 1);
    add(2, {m2, s26, {"m2-6-6-toxicology-written-summary", ""}}, "m2/26-nonclin-sum", "m266", "Toxicology written summary", 1);
    add(2, {m2, s27, {"m2-7-2-summary-of-clinical-pharmacology-studies", ""}}, "m2/27-clin-sum", "m272", "Summary of clinical pharmacology studies", 1);
    add(2, {m2, s27, {"m2-7-3-summary-of-clinical-efficacy", IND}}, "m2/27-clin-sum", "m273", "Summary of clinical efficacy", 2);
    add(2, {m2, s27, {"m2-7-4-summary-of-clinical-safety", ""}}, "m2/27-clin-sum", "m274", "Summary of clinical safety", 2);
    add(2, {m2, s27, {"m2-7-6-synopses-of-individual-studies", ""}}, "m2/27-clin-sum", "m276", "Synopses of individual studies", 1);

    // The same subtree is added for two drug substances. Their elements share a name and differ in
    // attributes, which is what keeps them as two separate sections in the output.
    const struct { Elem sub; const char* dir; const char* k; } subs[] = {
        {sub1, "m3/32-body-data/32s-drug-sub/brenzoparin-oakhollow", "s1"},
        {sub2, "m3/32-body-data/32s-drug-sub/brenzoparin-quillmere", "s2"},
    };
    for (const auto& x : subs) {
        const Elem gen{"m3-2-s-1-general-information", ""}, man{"m3-2-s-2-manufacture", ""};
        const Elem chr{"m3-2-s-3-characterisation", ""}, ctl{"m3-2-s-4-control-of-drug-substance", ""};
        const Elem stab{"m3-2-s-7-stability", ""};
        // The key gets a substance suffix and then a section number: m32 with s1 and 11 gives
        // m32s111, and the second substance gives m32s211.
        const std::string d = x.dir, k = std::string("m32") + x.k;
        add(3, {m3, body, x.sub, gen, {"m3-2-s-1-1-nomenclature", ""}}, (d + "/32s1-gen-info"), (k + "11"), "Nomenclature", 1);
        add(3, {m3, body, x.sub, gen, {"m3-2-s-1-2-structure", ""}}, (d + "/32s1-gen-info"), (k + "12"), "Structure", 1);
        add(3, {m3, body, x.sub, man, {"m3-2-s-2-1-manufacturer", ""}}, (d + "/32s2-manuf"), (k + "21"), "Manufacturer", 1);
        add(3, {m3, body, x.sub, man, {"m3-2-s-2-2-description-of-manufacturing-process-and-process-controls", ""}},
            (d + "/32s2-manuf"), (k + "22"), "Description of the manufacturing process", 2);
        add(3, {m3, body, x.sub, man, {"m3-2-s-2-3-control-of-materials", ""}}, (d + "/32s2-manuf"), (k + "23"), "Control of materials", 1);
        add(3, {m3, body, x.sub, chr, {"m3-2-s-3-2-impurities", ""}}, (d + "/32s3-charac"), (k + "32"), "Impurities", 1);
        add(3, {m3, body, x.sub, ctl, {"m3-2-s-4-2-analytical-procedures", ""}}, (d + "/32s4-contr-drug-sub/32s42-analyt-proc"), (k + "42"), "Analytical procedures", 1);
        add(3, {m3, body, x.sub, ctl, {"m3-2-s-4-3-validation-of-analytical-procedures", ""}}, (d + "/32s4-contr-drug-sub/32s43-val-analyt-proc"), (k + "43"), "Validation of analytical procedures", 2);
        add(3, {m3, body, x.sub, ctl, {"m3-2-s-4-4-batch-analyses", ""}}, (d + "/32s4-contr-drug-sub/32s44-batch-analys"), (k + "44"), "Batch analyses", 2);
        add(3, {m3, body, x.sub, stab, {"m3-2-s-7-1-stability-summary-and-conclusions", ""}}, (d + "/32s7-stab"), (k + "71"), "Stability summary and conclusions", 1);
        add(3, {m3, body, x.sub, stab, {"m3-2-s-7-3-stability-data", ""}}, (d + "/32s7-stab"), (k + "73"), "Stability data", 2);
    }
    {
        const char* d = "m3/32-body-data/32p-drug-prod/brenzopa-20mg-tablets";
        const std::string ds = d;
        const Elem man{"m3-2-p-3-manufacture", ""}, ctl{"m3-2-p-5-control-of-drug-product", ""}, stab{"m3-2-p-8-stability", ""};
        add(3, {m3, body, prod, {"m3-2-p-1-description-and-composition-of-the-drug-product", ""}}, (ds + "/32p1-desc-comp"), "m32p1", "Description and composition of the drug product", 1);
        add(3, {m3, body, prod, {"m3-2-p-2-pharmaceutical-development", ""}}, (ds + "/32p2-pharm-dev"), "m32p2", "Pharmaceutical development", 2);
        add(3, {m3, body, prod, man, {"m3-2-p-3-1-manufacturers", ""}}, (ds + "/32p3-manuf"), "m32p31", "Manufacturers", 1);
        add(3, {m3, body, prod, man, {"m3-2-p-3-2-batch-formula", ""}}, (ds + "/32p3-manuf"), "m32p32", "Batch formula", 1);
        add(3, {m3, body, prod, man, {"m3-2-p-3-3-description-of-manufacturing-process-and-process-controls", ""}}, (ds + "/32p3-manuf"), "m32p33", "Manufacturing process", 2);
        add(3, {m3, body, prod, ctl, {"m3-2-p-5-2-analytical-procedures", ""}}, (ds + "/32p5-contr-drug-prod/32p52-analyt-proc"), "m32p52", "Analytical procedures", 2);
        add(3, {m3, body, prod, ctl, {"m3-2-p-5-4-batch-analyses", ""}}, (ds + "/32p5-contr-drug-prod/32p54-batch-analys"), "m32p54", "Batch analyses", 2);
        add(3, {m3, body, prod, stab, {"m3-2-p-8-1-stability-summary-and-conclusion", ""}}, (ds + "/32p8-stab"), "m32p81", "Stability summary and conclusion", 1);
        add(3, {m3, body, prod, stab, {"m3-2-p-8-3-stability-data", ""}}, (ds + "/32p8-stab"), "m32p83", "Stability data", 3);
    }
    add(3, {m3, body, {"m3-2-a-appendices", ""}, {"m3-2-a-1-facilities-and-equipment", ""}}, "m3/32-body-data/32a-app/32a1-fac-equip", "m32a1", "Facilities and equipment", 1);
    add(3, {m3, body, {"m3-2-r-regional-information", ""}}, "m3/32-body-data/32r-reg-info", "m32r", "Regional information", 1);
    add(3, {m3, {"m3-3-literature-references", ""}}, "m3/33-lit-ref", "m33", "Literature reference", 1);

    add(4, {m4, rep, pharm, {"m4-2-1-1-primary-pharmacodynamics", ""}}, "m4/42-stud-rep/421-pharmacol/4211-prim-pd", "m4211", "Primary pharmacodynamics study", 2);
    add(4, {m4, rep, pharm, {"m4-2-1-3-safety-pharmacology", ""}}, "m4/42-stud-rep/421-pharmacol/4213-safety-pharmacol", "m4213", "Safety pharmacology study", 1);
    add(4, {m4, rep, pk, {"m4-2-2-2-absorption", ""}}, "m4/42-stud-rep/422-pk/4222-absorp", "m4222", "Absorption study", 1);
    add(4, {m4, rep, pk, {"m4-2-2-4-metabolism", ""}}, "m4/42-stud-rep/422-pk/4224-metab", "m4224", "Metabolism study", 1);
    add(4, {m4, rep, tox, {"m4-2-3-1-single-dose-toxicity", ""}}, "m4/42-stud-rep/423-tox/4231-single-dose-tox", "m4231", "Single-dose toxicity study", 1);
    add(4, {m4, rep, tox, {"m4-2-3-2-repeat-dose-toxicity", ""}}, "m4/42-stud-rep/423-tox/4232-repeat-dose-tox", "m4232", "Repeat-dose toxicity study", 3);
    add(4, {m4, rep, tox, geno, {"m4-2-3-3-1-in-vitro", ""}}, "m4/42-stud-rep/423-tox/4233-genotox/42331-in-vitro", "m42331", "In vitro genotoxicity study", 1);
    add(4, {m4, rep, tox, geno, {"m4-2-3-3-2-in-vivo", ""}}, "m4/42-stud-rep/423-tox/4233-genotox/42332-in-vivo", "m42332", "In vivo genotoxicity study", 1);
    add(4, {m4, rep, tox, repro, {"m4-2-3-5-2-embryo-fetal-development", ""}}, "m4/42-stud-rep/423-tox/4235-repro-dev-tox/42352-embryo-fetal-dev", "m42352", "Embryo-fetal development study", 1);
    add(4, {m4, {"m4-3-literature-references", ""}}, "m4/43-lit-ref", "m43", "Literature reference", 1);

    add(5, {m5, {"m5-2-tabular-listing-of-all-clinical-studies", ""}}, "m5/52-tab-list", "m52", "Tabular listing of all clinical studies", 1);
    // The final true marks a study section: its leaves come as a group, with a tagging file and
    // several documents in a folder of their own.
    add(5, {m5, csr, bio, {"m5-3-1-1-bioavailability-study-reports", ""}}, "m5/53-clin-stud-rep/531-rep-biopharm-stud/5311-ba-stud-rep", "m5311", "Bioavailability study", 2, true);
    add(5, {m5, csr, hpk, {"m5-3-3-1-healthy-subject-pk-and-initial-tolerability-study-reports", ""}}, "m5/53-clin-stud-rep/533-rep-human-pk-stud/5331-healthy-subj-pk-init-tol-stud-rep", "m5331", "Healthy subject PK study", 2, true);
    add(5, {m5, csr, eff, {"m5-3-5-1-study-reports-of-controlled-clinical-studies-pertinent-to-the-claimed-indication", ""}}, "m5/53-clin-stud-rep/535-rep-effic-safety-stud/chronic-heart-failure/5351-stud-rep-contr", "m5351", "Controlled clinical study", 4, true);
    add(5, {m5, csr, eff, {"m5-3-5-2-study-reports-of-uncontrolled-clinical-studies", ""}}, "m5/53-clin-stud-rep/535-rep-effic-safety-stud/chronic-heart-failure/5352-stud-rep-uncontr", "m5352", "Uncontrolled clinical study", 1, true);
    add(5, {m5, csr, eff, {"m5-3-5-3-reports-of-analyses-of-data-from-more-than-one-study", ""}}, "m5/53-clin-stud-rep/535-rep-effic-safety-stud/chronic-heart-failure/5353-rep-analys-data-more-one-stud", "m5353", "Integrated analysis", 2);
    add(5, {m5, csr, {"m5-3-7-case-report-forms-and-individual-patient-listings", ""}}, "m5/53-clin-stud-rep/537-crf-ipl", "m537", "Case report forms and patient listings", 2);
    add(5, {m5, {"m5-4-literature-references", ""}}, "m5/54-lit-ref", "m54", "Literature reference", 2);
    return s;
}

// Module 1 of the EU region. The cover letter must stay first, because Sequence places it by index
// 0. Folders are relative to the folder of the regional file.
std::vector<Slot> EuSlots()
{
    std::vector<Slot> s;
    auto add = [&](std::vector<Elem> path, std::string folder, std::string key, const char* title, int weight, bool lifecycle = true) {
        s.push_back(Slot{1, std::move(path), folder, key, title, weight, false, lifecycle});
    };
    const Elem pi{"m1-3-pi", ""}, exp{"m1-4-expert", ""}, pv{"m1-8-pharmacovigilance", ""};
    // Weight 0 and lifecycle false belong together here: Sequence adds one cover letter itself,
    // and no later sequence modifies it.
    add({{"m1-0-cover", ""}, {"specific", " country=\"ema\""}}, "10-cover/ema", "m10", "Cover letter", 0, false);
    add({{"m1-2-form", ""}, {"specific", " country=\"ema\""}}, "12-form/ema", "m12", "Application form", 2);
    add({pi, {"m1-3-1-spc-label-pl", ""}, {"pi-doc", " xml:lang=\"en\" type=\"combined\" country=\"ema\""}}, "13-pi/131-spclabelpl/ema/en", "m131en", "Product information - English", 3);
    // Differs from the English entry in the attributes of pi-doc alone, which is enough to make it
    // a sibling element.
    add({pi, {"m1-3-1-spc-label-pl", ""}, {"pi-doc", " xml:lang=\"de\" type=\"combined\" country=\"ema\""}}, "13-pi/131-spclabelpl/ema/de", "m131de", "Product information - German", 2);
    add({pi, {"m1-3-2-mockup", ""}, {"specific", " country=\"de\""}}, "13-pi/132-mockup/de", "m132de", "Mock-up - Germany", 1);
    add({pi, {"m1-3-2-mockup", ""}, {"specific", " country=\"fr\""}}, "13-pi/132-mockup/fr", "m132fr", "Mock-up - France", 1);
    add({exp, {"m1-4-1-quality", ""}}, "14-expert/141-quality", "m141", "Information about the expert - quality", 1);
    add({exp, {"m1-4-3-clinical", ""}}, "14-expert/143-clinical", "m143", "Information about the expert - clinical", 1);
    add({pv, {"m1-8-2-risk-management-system", ""}}, "18-pharmacovigilance/182-riskmgt", "m182", "Risk management plan", 2);
    add({{"m1-10-paediatrics", ""}}, "110-paediatrics", "m110", "Paediatric investigation plan", 1);
    add({{"m1-responses", ""}, {"specific", " country=\"ema\""}}, "responses/ema", "m1resp", "Responses to questions", 2);
    add({{"m1-additional-data", ""}, {"specific", " country=\"ema\""}}, "additional-data/ema", "m1add", "Additional data", 1);
    return s;
}

// Module 1 of the US region, with the cover letter at index 0 for the same reason as in EuSlots.
// The application form is absent because its leaf is written in the admin part of the regional
// file.
std::vector<Slot> UsSlots()
{
    std::vector<Slot> s;
    auto add = [&](std::vector<Elem> path, std::string folder, std::string key, const char* title, int weight, bool lifecycle = true) {
        s.push_back(Slot{1, std::move(path), folder, key, title, weight, false, lifecycle});
    };
    const Elem lab{"m1-14-labeling", ""}, draft{"m1-14-1-draft-labeling", ""};
    add({{"m1-2-cover-letters", ""}}, "12-cover-letters", "m12", "Cover letter", 0, false);
    add({{"m1-4-references", ""}, {"m1-4-1-letter-of-authorization", ""}}, "14-references/141-letter-auth", "m141", "Letter of authorization", 1);
    add({lab, draft, {"m1-14-1-1-draft-carton-and-container-labels", ""}}, "114-labeling/1141-draft/11411-carton-container", "m11411", "Draft carton and container labels", 2);
    add({lab, draft, {"m1-14-1-3-draft-labeling-text", ""}}, "114-labeling/1141-draft/11413-labeling-text", "m11413", "Draft labeling text", 3);
    return s;
}

// ------------------------------------------------------------------ text helpers

void AppendEscaped(std::string& out, const std::string& text)
{
    // Works byte by byte and passes everything else through, so UTF-8 sequences stay intact.
    // Apostrophes need no escape because attribute values are written in double quotes.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

// Two blanks a level. The depth must not be negative: the cast would turn it into a huge length.
void Indent(std::string& out, int depth)
{
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Sequence 7 becomes 0007. Generate accepts at most 10000 sequences, numbered from 0, so four
// digits are enough.
std::string Seq(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", n);
    return buf;
}

// Pads to a minimum width and does not cut: number 42 at width 5 gives 00042, while 123456 keeps
// its six digits.
std::string Num(int n, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, n);
    return buf;
}

// Returns 32 lower-case hexadecimal digits. The view passes the bytes to the hash without copying
// them.
std::string Md5(const std::string& data)
{
    return QCryptographicHash::hash(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// PDF literal strings are delimited by parentheses, so parentheses and backslashes inside the text
// get a backslash in front. Without it, an unbalanced parenthesis would break the page content.
std::string PdfString(const std::string& text)
{
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    out += ')';
    return out;
}

// A one-page PDF 1.4 with a few lines of Helvetica text and a correct cross-reference table.
std::string MakePdf(const std::string& title, const std::vector<std::string>& lines)
{
    std::string content = "BT\n";
    // Coordinates run upwards from the bottom edge of a page 842 points high. Lines start at 770
    // and drop by 20, so the 39th sits at 10 and further ones would fall off the page.
    int y = 770;
    for (size_t i = 0; i < lines.size(); ++i, y -= 20) {
        content += i == 0 ? "/F1 14 Tf\n" : "/F1 11 Tf\n";
        // Tm sets an absolute position, so one line's place does not depend on the line before it.
        content += "1 0 0 1 72 " + std::to_string(y) + " Tm\n" + PdfString(lines[i]) + " Tj\n";
    }
    // The content has to be complete here, because the stream object below states its length in
    // bytes.
    content += "ET\n";
    // Object numbers are array positions plus one, and references such as 2 0 R or 5 0 R rely on
    // that. Inserting an entry in the middle means renumbering the references and the trailer.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Title " + PdfString(title) + " /Producer (ectd-bench) >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents 6 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    // The second header line holds four bytes above 127, the usual sign to transfer tools that the
    // file is binary.
    std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    int n = 1;
    for (const std::string& body : objects) {
        // Taken before the object is appended: a cross-reference entry must point at the first
        // digit of the object number.
        offsets.push_back(pdf.size());
        pdf += std::to_string(n++) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The count includes the free entry 0 that heads the table, so six objects give 0 7.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char buf[24];
        // Entries are exactly 20 bytes, including the blank before the newline, because readers
        // find an entry by multiplication. The buffer also has room for the terminating zero.
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
        pdf += buf;
    }
    // Size counts entry 0 as well. startxref holds the byte offset of the word xref, from which a
    // reader begins.
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// ------------------------------------------------------------------ file writing

// Writes the files on a few threads: creating many small files is bound by system
// calls, not by the generator. The contents are made in order on the calling thread,
// so the output does not depend on the order in which the files are created.
class FileWriter
{
public:
    // hardware_concurrency may return 0 when unknown; the clamp then gives 2 threads. They start
    // in the constructor body, when the mutex, the queue and the flags are already initialised.
    explicit FileWriter(std::string root) : m_root(std::move(root))
    {
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
        for (unsigned i = 0; i < n; ++i)
            m_threads.emplace_back([this] { Work(); });
    }
    // Joins the threads if the owner left early, since destroying a joinable std::thread ends the
    // program. After an explicit Finish the thread list is empty and this does nothing more.
    ~FileWriter() { Finish(); }

    // Queues one file and takes over its contents. False means that some file queued earlier has
    // failed, so the caller can stop; a failure of this file shows up in a later call or in
    // Finish.
    bool Write(const std::string& relPath, std::string data)
    {
        // The counters are changed without the lock, so Write must be called from one thread. They
        // count what was queued, not what reached the disk.
        ++files;
        bytes += static_cast<std::int64_t>(data.size());
        std::unique_lock lock(m_mutex);
        // Blocks while the queue is full, which bounds the memory held when the disk is slower
        // than the generator. Workers go on taking jobs after an error, so the wait still ends.
        m_space.wait(lock, [this] { return m_queue.size() < kMaxQueued; });
        m_queue.emplace_back(m_root + "/" + relPath, std::move(data));
        m_ready.notify_one();
        return m_error.empty();
    }

    // Waits for every file; false when one could not be written (see Error()).
    bool Finish()
    {
        {
            // Set under the mutex: otherwise a worker that has just tested the condition could
            // miss the notification and sleep for good, and the join below would hang.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ready.notify_all();
        // A worker leaves only on an empty queue, so after the joins every queued file has been
        // attempted.
        for (std::thread& t : m_threads)
            t.join();
        m_threads.clear();
        // No lock is needed here, as the workers have ended.
        return m_error.empty();
    }

    // Gives the first failure recorded, or an empty string.
    std::string Error()
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

    int files = 0;
    std::int64_t bytes = 0;

private:
    static constexpr size_t kMaxQueued = 4096;

    // The loop of each worker: take a job under the lock, write it without the lock, record a
    // failure. An error does not end the loop, so one bad file does not stop the others.
    void Work()
    {
        for (;;) {
            std::pair<std::string, std::string> job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_done || !m_queue.empty(); });
                // The wait ends on a job or on m_done, so an empty queue here means the writer is
                // finishing. Testing the queue and not the flag lets the remaining jobs drain
                // first.
                if (m_queue.empty())
                    return;
                // Moved out so that the slow file calls run outside the lock, in parallel with the
                // other workers.
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_space.notify_one();
            std::string failure = WriteFile(job.first, job.second);
            if (!failure.empty()) {
                std::lock_guard lock(m_mutex);
                // Keeps the first failure; later ones are often consequences of the same cause.
                if (m_error.empty())
                    m_error = std::move(failure);
            }
        }
    }

    // Tries the deepest folder first and climbs only when a parent is missing. For a/b/c with just
    // a present, the first mkdir fails, the recursive call makes a/b, and the second mkdir
    // succeeds.
    static bool MakeDirs(const std::string& dir)
    {
        // An existing folder counts as success, because several workers may need the same one at
        // the same time.
        if (::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST)
            return true;
        if (errno != ENOENT)
            return false;
        const size_t slash = dir.rfind('/');
        // Ends the recursion at a name without a slash or at a folder directly below the root.
        if (slash == std::string::npos || slash == 0 || !MakeDirs(dir.substr(0, slash)))
            return false;
        // Another worker may have made the folder since the first attempt, hence the second EEXIST
        // test.
        return ::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
    }

    // Returns an empty string on success and a message otherwise. It opens the file first and
    // makes folders only on ENOENT, which saves system calls in the common case of an existing
    // folder.
    static std::string WriteFile(const std::string& path, const std::string& data)
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 && errno == ENOENT) {
            if (!MakeDirs(path.substr(0, path.rfind('/'))))
                return "cannot create the folder of " + path + ": " + std::strerror(errno);
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        if (fd < 0)
            return "cannot write " + path + ": " + std::strerror(errno);
        size_t done = 0;
        while (done < data.size()) {
            // A write may accept fewer bytes than asked. The loop continues from done, and an
            // interrupted call is repeated without losing its place.
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // Built before close, which may overwrite errno.
                const std::string message = "cannot write " + path + ": " + std::strerror(errno);
                ::close(fd);
                return message;
            }
            done += static_cast<size_t>(n);
        }
        // Some file systems report a failed write only on close, so its result counts as well.
        if (::close(fd) != 0)
            return "cannot write " + path + ": " + std::strerror(errno);
        return {};
    }

    std::string m_root;
    // Guards m_queue and m_error, and m_done too, between the calling thread and the workers.
    std::mutex m_mutex;
    // m_ready wakes workers when there is a job or the end has come; m_space wakes the caller of
    // Write when the queue has room.
    std::condition_variable m_ready, m_space;
    std::deque<std::pair<std::string, std::string>> m_queue;
    std::vector<std::thread> m_threads;
    bool m_done = false;
    std::string m_error;
};

// ------------------------------------------------------------------ the generator

enum Container { kIndex = 0, kRegional = 1 };

struct Doc
{
    // An index into the catalogue that m_slotsOf returns for this container; it means nothing
    // without the container.
    int slot = 0;
    int container = kIndex;
    int base = -1;             // the leaf that stands for the document (its "new" or latest "replace")
    std::vector<int> leaves;   // base and the appends attached to it
    // The newest append since the document was created or last replaced, or -1. An append to an
    // append targets it.
    int lastAppend = -1;
    // Eligible refuses Replace and Delete for such a document, and Modify attaches each further
    // append to the latest one.
    bool frozen = false;       // holds an append to an append: only appended to from then on
    bool alive = true;
    // The document's place in the alive list of its container, maintained by MakeAlive and Kill so
    // that removal needs no search.
    int alivePos = -1;
    // Eligible compares it with the current sequence, which limits a document to one leaf per
    // sequence and keeps new documents unmodified in the sequence that creates them.
    int touched = -1;          // the sequence that last wrote a leaf for it
    std::string href;          // relative to the container's folder
    std::string title;
};

// One leaf as written into a file of the sequence being generated.
struct LeafOut
{
    // Also the index into m_checksums and m_leafSeq.
    int expected = -1;         // index into the expected leaves
    std::string id;
    Operation op = Operation::New;
    std::string checksum;
    std::string href;          // empty for delete
    std::string modified;
    std::string title;
    // Null leaves the application-version attribute out.
    const char* appVersion = nullptr;
};

// Narrows the choice of a document by its history. Any accepts whatever the operation permits; the
// others ask for a document that already has an append or whose base is itself a replacement.
enum class Want { Any, AppendToAppend, ReplaceAppended, ReplaceReplaced, DeleteReplaced };

// Holds what links the sequences of one run. The expected leaves, their checksums and their
// sequence numbers grow together in AddExpected, so one index addresses all three. Entries of
// m_docs are not removed, which keeps document indexes valid; a deleted document just leaves its
// alive list.
class Generator
{
public:
    // Members are initialised in declaration order, so m_us is ready when it selects the module 1
    // catalogue. Constructing m_files already starts the writer threads.
    Generator(const GenerateOptions& o, const QString& dir)
        : m_opt(o), m_rng(o.seed), m_files(QDir(dir).absolutePath().toStdString()), m_us(o.region == "us"),
          m_ich(IchSlots()), m_m1(m_us ? UsSlots() : EuSlots())
    {
        m_regional = m_us ? "m1/us/us-regional.xml" : "m1/eu/eu-regional.xml";
        m_regionalDir = m_us ? "m1/us" : "m1/eu";
    }

    // A failed sequence ends the loop, but the closing steps still run; the failure is then
    // reported by Finish. result.expected is filled only on success.
    bool Run(GenerateResult& result)
    {
        for (int s = 0; s < m_opt.sequences; ++s)
            if (!Sequence(s))
                break;
        m_exp.region = m_opt.region;
        m_exp.seed = m_opt.seed;
        m_exp.sequences = m_opt.sequences;
        // The counts can be taken only now, because a later sequence may change the outcome of any
        // earlier leaf.
        m_exp.Recount();
        // Has to precede Finish, which ends the threads that would write this file.
        WriteExpected();
        result.files = m_files.files - 1; // not counting the expected file
        result.bytes = m_files.bytes;
        if (!m_files.Finish()) {
            result.error = QString::fromStdString(m_files.Error());
            return false;
        }
        result.expected = std::move(m_exp);
        return true;
    }

private:
    // ---- lifecycle bookkeeping

    int AddExpected(int s, int container, const std::string& id, Operation op, const std::string& modified)
    {
        // The entry is made before the leaf's document is written, because WriteDocument stores
        // the checksum by its index. The order of these calls is the order of the leaf lines in
        // the expected file.
        ExpectedLeaf e;
        e.sequence = QString::fromStdString(m_seq);
        e.container = container == kIndex ? QStringLiteral("index.xml") : QString::fromLatin1(m_regional);
        e.id = QString::fromStdString(id);
        e.operation = op;
        e.modifiedFile = QString::fromStdString(modified);
        m_exp.leaves.push_back(std::move(e));
        // A placeholder that keeps the vectors the same length; the checksum is stored once the
        // contents exist.
        m_checksums.emplace_back();
        m_leafSeq.push_back(s);
        return static_cast<int>(m_exp.leaves.size()) - 1;
    }

    std::string ModifiedFile(int container, int leaf) const
    {
        // Builds a relative link from the file being written to the same kind of file in an
        // earlier sequence. index.xml lies directly in its sequence folder and needs one step up.
        // The regional file lies two folders deeper and needs three, as in
        // ../../../0003/m1/eu/eu-regional.xml with the ID as fragment.
        const std::string seq = Seq(m_leafSeq[leaf]);
        const std::string id = m_exp.leaves[leaf].id.toStdString();
        if (container == kIndex)
            return "../" + seq + "/index.xml#" + id;
        return "../../../" + seq + "/" + m_regional + "#" + id;
    }

    // Appends the document to the list Pick draws from and remembers its position for Kill.
    void MakeAlive(int d)
    {
        std::vector<int>& list = m_alive[m_docs[d].container];
        m_docs[d].alivePos = static_cast<int>(list.size());
        list.push_back(d);
    }
    // Removes in constant time by moving the last entry into the gap. Killing 4 in the list 4, 7,
    // 9 leaves 9, 7, with the position of 9 set to 0. If the document is itself last, it is copied
    // onto itself and dropped. The list order affects later draws, so another way of removing
    // would change the output.
    void Kill(int d)
    {
        std::vector<int>& list = m_alive[m_docs[d].container];
        const int pos = m_docs[d].alivePos;
        list[pos] = list.back();
        m_docs[list[pos]].alivePos = pos;
        list.pop_back();
        m_docs[d].alive = false;
    }

    bool Eligible(const Doc& d, Operation op, Want want, int s) const
    {
        // Excludes documents that already received a leaf in this sequence, besides deleted ones
        // and sections without a lifecycle.
        if (!d.alive || d.touched >= s || !m_slotsOf(d.container)[d.slot].lifecycle)
            return false;
        // The special cases decide on their own and return at once; Any goes on to the general
        // rule below.
        switch (want) {
        case Want::Any: break;
        case Want::AppendToAppend: return op == Operation::Append && d.lastAppend >= 0 && !d.frozen;
        case Want::ReplaceAppended: return op == Operation::Replace && d.lastAppend >= 0 && !d.frozen;
        case Want::ReplaceReplaced:
            return op == Operation::Replace && !d.frozen && m_exp.leaves[d.base].operation == Operation::Replace;
        case Want::DeleteReplaced:
            return op == Operation::Delete && !d.frozen && m_exp.leaves[d.base].operation == Operation::Replace;
        }
        // A frozen document takes further appends and nothing else.
        if (op == Operation::Replace || op == Operation::Delete)
            return !d.frozen;
        return true;
    }

    // A document to modify, or -1. Random probes first; a wanted case falls back to a scan.
    int Pick(int container, Operation op, Want want, int s)
    {
        const std::vector<int>& list = m_alive[container];
        if (list.empty())
            return -1;
        // Up to 24 draws usually find a match without walking the list. How many are used depends
        // on the documents hit, so a change in eligibility also shifts the random stream.
        for (int i = 0; i < 24; ++i) {
            const int d = list[m_rng.Below(static_cast<int>(list.size()))];
            if (Eligible(m_docs[d], op, want, s))
                return d;
        }
        // For an ordinary operation the caller adds a new document instead, so a full scan is not
        // worth its cost.
        if (want == Want::Any)
            return -1;
        // Takes the first match in list order, so a rare case is found whenever an eligible
        // document exists.
        for (int d : list)
            if (Eligible(m_docs[d], op, want, s))
                return d;
        return -1;
    }

    // Section indexes, whether in Doc or in the per-section leaf lists, refer to the catalogue
    // returned here.
    const std::vector<Slot>& m_slotsOf(int container) const { return container == kIndex ? m_ich : m_m1; }

    // ---- one sequence

    std::string NewId(const Slot& slot)
    {
        // The counter runs through the whole application, so IDs are unique across sequences as
        // well: us0002-m141-000037. The leading letters matter because an XML ID must not start
        // with a digit.
        return std::string(m_us ? "us" : "eu") + m_seq + "-" + slot.key + "-" + Num(++m_leafCounter, 6);
    }

    // Links in the regional file are relative to its own folder, so that folder is put in front to
    // get the path below the sequence.
    std::string DocumentPath(int container, const std::string& href) const
    {
        return container == kIndex ? href : std::string(m_regionalDir) + "/" + href;
    }

    bool WriteDocument(int container, LeafOut& leaf, const std::vector<std::string>& extraLines)
    {
        // The leaf must already have its title, ID, operation, href and expected index. The ID
        // goes into the text, so documents differ in content and in checksum even when a title
        // repeats.
        std::vector<std::string> lines = {leaf.title, "Sequence " + m_seq + ", leaf " + leaf.id,
                                          std::string("Operation: ") + OperationName(leaf.op)};
        lines.insert(lines.end(), extraLines.begin(), extraLines.end());
        std::string pdf = MakePdf(leaf.title, lines);
        // Taken before the bytes are moved into the queue. The copy in m_checksums outlives the
        // leaf, for a later delete that carries its target's checksum.
        leaf.checksum = Md5(pdf);
        leaf.appVersion = "PDF 1.4";
        m_checksums[leaf.expected] = leaf.checksum;
        return m_files.Write(m_seq + "/" + DocumentPath(container, leaf.href), std::move(pdf));
    }

    int ChooseSlot(int container, bool allowStudy)
    {
        const std::vector<Slot>& catalog = m_slotsOf(container);
        int module = 1;
        if (container == kIndex) {
            const int r = m_rng.Below(100); // module 2 15 %, 3 35 %, 4 20 %, 5 30 %
            module = r < 15 ? 2 : r < 50 ? 3 : r < 70 ? 4 : 5;
        }
        // Adds up the weights of the sections that may be drawn. The conditions must match those
        // of the loop below, or the draw could run past the last candidate.
        int total = 0;
        for (const Slot& sl : catalog)
            if (sl.module == module && (allowStudy || !sl.study))
                total += sl.weight;
        // Walks the candidates and subtracts weights until the draw falls inside one. With the US
        // weights 0, 1, 2 and 3 the total is 6; a draw of 3 passes the second entry with 2 left
        // and the third with 0 left, and picks the fourth.
        int r = m_rng.Below(total);
        for (size_t i = 0; i < catalog.size(); ++i) {
            const Slot& sl = catalog[i];
            if (sl.module != module || (!allowStudy && sl.study) || sl.weight == 0)
                continue;
            if (r < sl.weight)
                return static_cast<int>(i);
            r -= sl.weight;
        }
        return 0;
    }

    // A new document in a slot; returns false on a write error.
    bool AddNew(int s, int container, int slotIndex, std::vector<std::vector<LeafOut>>& bySlot, bool lifecycle = true,
                const std::string& hrefOverride = {}, const std::string& titleOverride = {})
    {
        const Slot& slot = m_slotsOf(container)[slotIndex];
        // Advances even when title and href are given, so the numbering may have gaps.
        const int number = ++m_docCounter;
        Doc d;
        d.slot = slotIndex;
        d.container = container;
        d.title = titleOverride.empty() ? std::string(slot.title) + " " + Num(number, 5) : titleOverride;
        // The name must end in a four-character extension, because Modify cuts that many
        // characters to name an addendum.
        d.href = hrefOverride.empty() ? std::string(slot.folder) + "/" + slot.key + "-" + Num(number, 5) + ".pdf" : hrefOverride;
        LeafOut leaf;
        leaf.id = NewId(slot);
        leaf.op = Operation::New;
        leaf.href = d.href;
        leaf.title = d.title;
        // Comes before WriteDocument, which needs the index.
        leaf.expected = AddExpected(s, container, leaf.id, Operation::New, {});
        if (!WriteDocument(container, leaf, {}))
            return false;
        d.base = leaf.expected;
        d.leaves = {leaf.expected};
        // Keeps the document from being modified in the sequence that creates it.
        d.touched = s;
        bySlot[slotIndex].push_back(std::move(leaf));
        // Cover letters stop here: their leaf is written, but no later sequence can choose them.
        if (lifecycle && slot.lifecycle) {
            m_docs.push_back(std::move(d));
            MakeAlive(static_cast<int>(m_docs.size()) - 1);
        }
        return true;
    }

    // A study: its documents and its study tagging file, all new, in one slot. Returns the leaves used.
    int AddStudy(int s, int slotIndex, int budget, std::vector<std::vector<LeafOut>>& bySlot)
    {
        // A study takes the first entries in this order, so a small one has a synopsis and a
        // report body.
        static const struct { const char* tag; const char* title; } kParts[] = {
            {"synopsis", "synopsis"},
            {"study-report-body", "report body"},
            {"protocol-or-amendment", "protocol"},
            {"statistical-methods-interim-analysis-plan", "statistical analysis plan"},
            {"adverse-event-listings", "adverse event listings"},
        };
        const Slot& slot = m_ich[slotIndex];
        // Draws 2 to 5 documents, within the five entries of kParts, and leaves one leaf of the
        // budget for the tagging file. A budget of 3 gives two documents. The caller must not pass
        // less than 3 if a study is to keep both.
        const int parts = std::min(2 + m_rng.Below(4), budget - 1);
        const std::string studyId = "BRZ-" + Num(++m_studyCounter, 4);
        std::string lowerId = studyId;
        // The cast is needed because tolower is undefined for negative values.
        for (char& c : lowerId)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string folder = std::string(slot.folder) + "/" + lowerId;

        // The study tagging file's leaf comes first, as in real backbones.
        LeafOut stf;
        // The ID and the expected entry are made first to keep the tagging file ahead of its
        // documents, while its contents have to wait until the document IDs are known.
        stf.id = NewId(slot);
        stf.op = Operation::New;
        stf.href = folder + "/stf-" + lowerId + ".xml";
        stf.title = "Study " + studyId;
        stf.appVersion = "STF 2.2";
        stf.expected = AddExpected(s, kIndex, stf.id, Operation::New, {});
        std::vector<LeafOut> out;
        std::vector<std::pair<std::string, int>> docs; // id, part
        for (int p = 0; p < parts; ++p) {
            LeafOut leaf;
            leaf.id = NewId(slot);
            leaf.op = Operation::New;
            leaf.href = folder + "/" + lowerId + "-" + std::string(kParts[p].tag) + ".pdf";
            leaf.title = "Study " + studyId + " - " + kParts[p].title;
            leaf.expected = AddExpected(s, kIndex, leaf.id, Operation::New, {});
            // A negative result tells the caller of a write error; a successful study returns at
            // least 1.
            if (!WriteDocument(kIndex, leaf, {std::string(slot.title) + " " + studyId}))
                return -1;
            docs.emplace_back(leaf.id, p);
            out.push_back(std::move(leaf));
        }

        // The study tagging file, relative links back to index.xml.
        const int depth = static_cast<int>(std::count(folder.begin(), folder.end(), '/')) + 1;
        // One step up for each folder part: m5/53-x/brz-0001 has three parts and gives ../../../,
        // which leads to the sequence folder, where index.xml and util lie.
        std::string up;
        for (int i = 0; i < depth; ++i)
            up += "../";
        std::string x;
        x.reserve(2048);
        x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ectd:study SYSTEM \"" + up + "util/dtd/ich-stf-v2-2.dtd\">\n";
        x += "<ectd:study xmlns:ectd=\"http://www.ich.org/ectd\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\" xml:lang=\"en\" dtd-version=\"2.2\">\n";
        x += "  <study-identifier>\n    <title>";
        AppendEscaped(x, std::string(slot.title) + " " + studyId + " of brenzoparin in chronic heart failure");
        x += "</title>\n    <study-id>" + studyId + "</study-id>\n";
        static const char* kRoutes[] = {"oral", "intravenous", "subcutaneous"};
        static const char* kControls[] = {"placebo", "active-control-without-placebo", "dose-response-without-placebo"};
        // The random draws are separate statements, so their order is fixed: route first, then
        // control.
        x += std::string("    <category name=\"route-of-admin\" info-type=\"ich\">") + kRoutes[m_rng.Below(3)] + "</category>\n";
        x += std::string("    <category name=\"type-of-control\" info-type=\"ich\">") + kControls[m_rng.Below(3)] + "</category>\n";
        x += "  </study-identifier>\n  <study-document>\n";
        // Links each document by its leaf ID in index.xml and states its role through the tag from
        // kParts.
        for (const auto& [id, p] : docs) {
            x += "    <doc-content xlink:href=\"" + up + "index.xml#" + id + "\">\n      <title>";
            AppendEscaped(x, kParts[p].title);
            x += std::string("</title>\n      <file-tag name=\"") + kParts[p].tag + "\" info-type=\"ich\"/>\n    </doc-content>\n";
        }
        x += "  </study-document>\n</ectd:study>\n";

        // The text is complete at this point; an addition after it would make the recorded
        // checksum wrong.
        stf.checksum = Md5(x);
        m_checksums[stf.expected] = stf.checksum;
        // Unlike AddNew, this does not enter the leaves in m_docs, so no later sequence appends
        // to, replaces or deletes parts of a study.
        std::vector<LeafOut>& slotLeaves = bySlot[slotIndex];
        slotLeaves.push_back(std::move(stf));
        for (LeafOut& leaf : out)
            slotLeaves.push_back(std::move(leaf));
        if (!m_files.Write(m_seq + "/" + folder + "/stf-" + lowerId + ".xml", x))
            return -1;
        // The tagging file counts as a leaf too, hence the extra one.
        return parts + 1;
    }

    // Expects a document from Pick for the same container, operation and sequence, because
    // eligibility is not checked again. It works out the target, writes the new leaf and then
    // updates the outcomes of the leaves affected. False means a write error.
    bool Modify(int s, int container, int d, Operation op, Want want, std::vector<std::vector<LeafOut>>& bySlot)
    {
        // The reference stays valid because nothing in this method adds to m_docs.
        Doc& doc = m_docs[d];
        const Slot& slot = m_slotsOf(container)[doc.slot];
        int target = doc.base;
        if (op == Operation::Append) {
            // Decides whether to append to the latest append or to the base. The random draw is
            // made only when neither the frozen state nor the wanted case has decided and an
            // append exists; otherwise the stream does not advance.
            const bool deep = doc.frozen || want == Want::AppendToAppend || (doc.lastAppend >= 0 && m_rng.Below(100) < 35);
            if (deep && doc.lastAppend >= 0) {
                // Example: leaf 10 is the base, 11 appends to 10, 12 appends to 11 and freezes the
                // document, and from then on 13 can only append to 12.
                target = doc.lastAppend;
                doc.frozen = true;
            }
        }
        LeafOut leaf;
        leaf.id = NewId(slot);
        leaf.op = op;
        leaf.modified = ModifiedFile(container, target);
        // Grows the vector of expected leaves and may move its elements, so the code keeps indexes
        // such as target and no references.
        leaf.expected = AddExpected(s, container, leaf.id, op, leaf.modified);
        doc.touched = s;
        switch (op) {
        case Operation::New: break;
        case Operation::Append:
            // Cuts the extension and adds the sequence: m12-00004.pdf becomes
            // m12-00004-add-0003.pdf. One leaf per document and sequence makes the name unique.
            leaf.href = doc.href.substr(0, doc.href.size() - 4) + "-add-" + m_seq + ".pdf";
            leaf.title = doc.title + " - addendum " + m_seq;
            if (!WriteDocument(container, leaf, {"Appends to " + m_exp.leaves[target].id.toStdString()}))
                return false;
            // Only a leaf that is still current changes; one that already has an append keeps its
            // state.
            if (m_exp.leaves[target].outcome == Outcome::Current)
                m_exp.leaves[target].outcome = Outcome::Appended;
            doc.leaves.push_back(leaf.expected);
            doc.lastAppend = leaf.expected;
            break;
        case Operation::Replace:
            // The path can be reused because the file goes into the folder of the current sequence
            // and the earlier one stays in place.
            leaf.href = doc.href;
            leaf.title = doc.title;
            if (!WriteDocument(container, leaf, {"Replaces " + m_exp.leaves[target].id.toStdString()}))
                return false;
            // A replacement ends the base together with the appends attached to it, not just the
            // leaf it names.
            for (int l : doc.leaves)
                m_exp.leaves[l].outcome = Outcome::Replaced;
            doc.base = leaf.expected;
            // Earlier leaves drop out of the list here, so a later delete does not turn their
            // final Replaced into Deleted.
            doc.leaves = {leaf.expected};
            doc.lastAppend = -1;
            doc.frozen = false;
            break;
        case Operation::Delete:
            // No document is written and href stays empty, which makes WriteLeaf omit the link.
            leaf.title = doc.title;
            leaf.checksum = m_checksums[target]; // a delete leaf names no file: it carries its target's checksum
            m_checksums[leaf.expected] = leaf.checksum;
            for (int l : doc.leaves)
                m_exp.leaves[l].outcome = Outcome::Deleted;
            // The delete leaf counts as deleted too, not as current.
            m_exp.leaves[leaf.expected].outcome = Outcome::Deleted;
            // Takes the document out of the list Pick draws from, so it gets no further leaves.
            Kill(d);
            break;
        }
        // The leaf goes to the section of its document, which keeps both under the same heading.
        bySlot[doc.slot].push_back(std::move(leaf));
        return true;
    }

    // Of 100 draws, 0 to 11 give a replace, 12 to 21 an append, 22 to 25 a delete and the other 74
    // a new document.
    Operation RandomOperation()
    {
        const int r = m_rng.Below(100);
        return r < 12 ? Operation::Replace : r < 22 ? Operation::Append : r < 26 ? Operation::Delete : Operation::New;
    }

    // Fills the leaves of one container. budget: leaves wanted.
    bool FillContainer(int s, int container, int budget, std::vector<std::vector<LeafOut>>& bySlot)
    {
        // The cases every application shows, early in its life.
        std::vector<std::pair<Operation, Want>> forced;
        // The cases build on one another. The replace in sequence 1 supplies a replaced base for
        // sequence 2, and its two appends supply one document for the append to an append and
        // another for the replace of an appended one, since the first of these freezes its
        // document. Sequence 3 then deletes a replaced document and replaces another again.
        if (container == kIndex) {
            if (s == 1)
                forced = {{Operation::Replace, Want::Any}, {Operation::Append, Want::Any}, {Operation::Append, Want::Any},
                          {Operation::Delete, Want::Any}};
            else if (s == 2)
                forced = {{Operation::Append, Want::AppendToAppend}, {Operation::Replace, Want::ReplaceAppended},
                          {Operation::Replace, Want::ReplaceReplaced}};
            else if (s == 3)
                forced = {{Operation::Delete, Want::DeleteReplaced}, {Operation::Replace, Want::ReplaceReplaced}};
        } else if (s == 1) {
            // Module 1 has a small budget and gets just the two basic cases.
            forced = {{Operation::Replace, Want::Any}, {Operation::Append, Want::Any}};
        }
        size_t f = 0;
        while (budget > 0) {
            Operation op = Operation::New;
            Want want = Want::Any;
            // Forced cases come first, then random operations. In sequence 0 neither applies, so
            // every leaf is new.
            if (f < forced.size()) {
                op = forced[f].first;
                want = forced[f].second;
                // Advances whether or not a document is found; a case without a candidate is
                // dropped and not tried again.
                ++f;
            } else if (s > 0) {
                op = RandomOperation();
            }
            if (op != Operation::New) {
                // With no suitable document the code falls through and adds a new one, so every
                // pass uses up budget and the loop ends.
                const int d = Pick(container, op, want, s);
                if (d >= 0) {
                    if (!Modify(s, container, d, op, want, bySlot))
                        return false;
                    --budget;
                    continue;
                }
            }
            // A study needs at least one leaf for its tagging file and two for documents, so such
            // sections are offered from a budget of 3.
            const int slot = ChooseSlot(container, budget >= 3);
            if (container == kIndex && m_ich[slot].study) {
                const int used = AddStudy(s, slot, budget, bySlot);
                if (used < 0)
                    return false;
                // AddStudy uses no more than the budget it was given, so the remainder does not
                // become negative.
                budget -= used;
            } else {
                if (!AddNew(s, container, slot, bySlot))
                    return false;
                --budget;
            }
        }
        return true;
    }

    // Writes the leaves of the catalog in catalogue order, opening and closing sections as needed.
    static void WriteSlots(std::string& x, int depth, const std::vector<Slot>& catalog, const std::vector<std::vector<LeafOut>>& bySlot,
                           int module, bool skipFirstLevel)
    {
        // The stack of elements currently open, outermost first. It points into the catalogue,
        // which must not change while this runs.
        std::vector<const Elem*> open;
        // Sections without leaves are skipped, so no empty elements are written for them.
        for (size_t i = 0; i < catalog.size(); ++i) {
            if (catalog[i].module != module || bySlot[i].empty())
                continue;
            const std::vector<Elem>& path = catalog[i].path;
            // In modules 2 to 5 the caller has already written the first path element, so
            // comparing and opening start at the second.
            const size_t from = skipFirstLevel ? 1 : 0;
            size_t common = 0;
            // Counts how many open elements the new path shares. Attributes are compared too,
            // otherwise the two drug substances would merge into one section.
            while (common < open.size() && common + from < path.size() && std::strcmp(open[common]->name, path[common + from].name) == 0 &&
                   std::strcmp(open[common]->attrs, path[common + from].attrs) == 0)
                ++common;
            // Closes what is not shared, innermost first. Going from m23s to m23p closes the drug
            // substance element, keeps the quality overall summary open and opens the drug product
            // element.
            while (open.size() > common) {
                Indent(x, depth + static_cast<int>(open.size()) - 1);
                x += std::string("</") + open.back()->name + ">\n";
                open.pop_back();
            }
            for (size_t k = common + from; k < path.size(); ++k) {
                Indent(x, depth + static_cast<int>(open.size()));
                x += std::string("<") + path[k].name + path[k].attrs + ">\n";
                open.push_back(&path[k]);
            }
            // Written after the whole path is open, one level below the innermost element.
            for (const LeafOut& leaf : bySlot[i])
                WriteLeaf(x, depth + static_cast<int>(open.size()), leaf);
        }
        // Closes what the last section left open, so that the caller can write its own end tag
        // next.
        while (!open.empty()) {
            Indent(x, depth + static_cast<int>(open.size()) - 1);
            x += std::string("</") + open.back()->name + ">\n";
            open.pop_back();
        }
    }

    // ID and checksum are written unescaped, as they consist of letters, digits and hyphens.
    // Optional attributes depend on what the leaf holds: a delete has no href, and a new leaf has
    // no modified-file.
    static void WriteLeaf(std::string& x, int depth, const LeafOut& leaf)
    {
        Indent(x, depth);
        x += "<leaf ID=\"" + leaf.id + "\" operation=\"" + OperationName(leaf.op) + "\" checksum-type=\"md5\" checksum=\"" + leaf.checksum + "\"";
        if (!leaf.href.empty()) {
            x += " xlink:type=\"simple\" xlink:href=\"";
            AppendEscaped(x, leaf.href);
            x += "\"";
        }
        if (!leaf.modified.empty()) {
            x += " modified-file=\"";
            AppendEscaped(x, leaf.modified);
            x += "\"";
        }
        if (leaf.appVersion)
            x += std::string(" application-version=\"") + leaf.appVersion + "\"";
        x += ">\n";
        Indent(x, depth + 1);
        x += "<title>";
        AppendEscaped(x, leaf.title);
        x += "</title>\n";
        Indent(x, depth);
        x += "</leaf>\n";
    }

    // The submission type and the start of its activity carry over in members, so this must run
    // once for each sequence, in ascending order.
    std::string EuRegional(int s, const std::vector<std::vector<LeafOut>>& bySlot)
    {
        // Sequences 0-3: the marketing authorisation application and its responses; then
        // activities of three sequences each: an initial unit and two follow-up units.
        static const char* kTypes[] = {"var-type2", "var-type1b", "psusa", "var-type1a", "renewal", "pam-sob"};
        static const char* kUnits[] = {"validation-response", "response", "additional-info", "closing"};
        std::string unit = "initial";
        if (s == 0) {
            m_euType = "maa";
            m_euActivity = m_seq;
        } else if (s < 4) {
            // Sequences 1, 2 and 3 take the first three units in turn, all still under the type
            // set by sequence 0.
            unit = kUnits[(s - 1) % 3];
        } else if (s % 3 == 1) {
            // Sequences 4, 7, 10 and so on open an activity with a drawn type and keep the unit
            // initial; the two after each of them follow it up.
            m_euType = kTypes[m_rng.Below(6)];
            m_euActivity = m_seq;
        } else {
            unit = kUnits[m_rng.Below(4)];
        }
        const std::string description = (m_euType == "maa" ? std::string("Marketing authorisation application") : m_euType) + " - " + unit;
        const std::string type = m_euType;
        // With chain set, the related sequence is the previous one, otherwise the first of the
        // activity. Sequence 6 thus relates to 0005 or to 0004.
        const std::string related = m_opt.chain && s > 0 ? Num(s - 1, 4) : m_euActivity;
        std::string x;
        x.reserve(4096);
        x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE eu:eu-backbone SYSTEM \"../../util/dtd/eu-regional.dtd\">\n";
        x += "<eu:eu-backbone xmlns:eu=\"http://europa.eu.int\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\" xml:lang=\"en\" dtd-version=\"3.0.1\">\n";
        x += "  <eu-envelope>\n    <envelope country=\"ema\">\n      <identifier>7c1d4e2a-5b8f-4a90-9e3d-2f6b8c0a41d5</identifier>\n";
        x += "      <submission type=\"" + type + "\">\n        <procedure-tracking>\n          <number>EMEA/H/C/008842</number>\n";
        x += "        </procedure-tracking>\n      </submission>\n      <submission-unit type=\"" + unit + "\"/>\n";
        x += "      <applicant>Harrowgate Pharma B.V.</applicant>\n      <agency code=\"EU-EMA\"/>\n      <procedure type=\"centralised\"/>\n";
        x += "      <invented-name>Brenzopa</invented-name>\n      <inn>brenzoparin</inn>\n      <sequence>" + m_seq + "</sequence>\n";
        x += "      <related-sequence>" + related + "</related-sequence>\n      <submission-description>";
        AppendEscaped(x, description);
        x += "</submission-description>\n    </envelope>\n";
        static const char* const kStates[] = {"at", "be", "bg", "cy", "cz", "de", "dk", "ee", "el", "es", "fi", "fr",
                                              "hr", "hu", "ie", "is", "it", "li", "lt", "lu", "lv", "mt", "nl", "no",
                                              "pl", "pt", "ro", "se", "si", "sk"};
        // The option is capped at the length of the list; zero or less writes no envelope beyond
        // the first.
        const int states = std::min<int>(m_opt.memberStates, static_cast<int>(std::size(kStates)));
        for (int c = 0; c < states; ++c) {
            // Leaves out every third state, shifted by one with each sequence: sequence 0 omits
            // indexes 2, 5 and 8, sequence 1 omits 1, 4 and 7. Consecutive sequences thus have
            // different sets of envelopes.
            if ((s + c) % 3 == 2)
                continue;
            x += std::string("    <envelope country=\"") + kStates[c] + "\">\n      <identifier>7c1d4e2a-5b8f-4a90-9e3d-2f6b8c0a41d5</identifier>\n";
            x += "      <submission type=\"" + type + "\">\n        <procedure-tracking>\n          <number>" + kStates[c] + "/H/0" + m_seq + "</number>\n";
            x += "        </procedure-tracking>\n      </submission>\n      <submission-unit type=\"" + unit + "\"/>\n";
            x += std::string("      <applicant>Harrowgate Pharma B.V.</applicant>\n      <agency code=\"") + "EU-EMA" + "\"/>\n      <procedure type=\"mutual-recognition\"/>\n";
            x += "      <invented-name>Brenzopa</invented-name>\n      <inn>brenzoparin</inn>\n      <sequence>" + m_seq + "</sequence>\n";
            x += "      <related-sequence>" + related + "</related-sequence>\n      <submission-description>";
            AppendEscaped(x, description);
            x += "</submission-description>\n    </envelope>\n";
        }
        x += "  </eu-envelope>\n  <m1-eu>\n";
        // The leaves go in after the envelopes. Module 1 paths hold no element for m1-eu itself,
        // so the first level is not skipped.
        WriteSlots(x, 2, m_m1, bySlot, 1, false);
        x += "  </m1-eu>\n</eu:eu-backbone>\n";
        return x;
    }

    // The form comes as a separate argument because its leaf belongs to the submission information
    // in the admin part, outside the sections that WriteSlots writes.
    std::string UsRegional(int s, const std::vector<std::vector<LeafOut>>& bySlot, const LeafOut& form)
    {
        std::string x;
        x.reserve(4096);
        x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fda-regional:fda-regional SYSTEM \"https://www.accessdata.fda.gov/static/eCTD/us-regional-v3-3.dtd\">\n";
        x += "<fda-regional:fda-regional xmlns:fda-regional=\"http://www.ich.org/fda\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\" xml:lang=\"en\" dtd-version=\"3.3\">\n";
        x += "  <admin>\n    <applicant-info>\n      <id>086543210</id>\n      <company-name>Harrowgate Pharma Inc.</company-name>\n";
        x += std::string("      <submission-description>") + (s == 0 ? "Original new drug application" : "Amendment to the original application") +
             "</submission-description>\n";
        x += "      <applicant-contacts>\n        <applicant-contact>\n          <applicant-contact-name applicant-contact-type=\"fdaact1\">Robin Ashdown</applicant-contact-name>\n";
        x += "          <telephones>\n            <telephone telephone-number-type=\"fdatnt1\">+1-555-0187</telephone>\n          </telephones>\n";
        x += "          <emails>\n            <email>robin.ashdown@harrowgate.example</email>\n          </emails>\n";
        x += "        </applicant-contact>\n      </applicant-contacts>\n    </applicant-info>\n";
        x += "    <application-set>\n      <application application-containing-files=\"true\">\n        <application-information>\n";
        x += "          <application-number application-type=\"fdaat1\">301764</application-number>\n        </application-information>\n";
        x += "        <submission-information>\n          <submission-id submission-type=\"fdast1\">0000</submission-id>\n";
        x += std::string("          <sequence-number submission-sub-type=\"") + (s == 0 ? "fdasst2" : "fdasst3") + "\">" + m_seq + "</sequence-number>\n";
        x += "          <form form-type=\"fdaft2\">\n";
        WriteLeaf(x, 6, form);
        x += "          </form>\n        </submission-information>\n      </application>\n    </application-set>\n  </admin>\n  <m1-regional>\n";
        WriteSlots(x, 2, m_m1, bySlot, 1, false);
        x += "  </m1-regional>\n</fda-regional:fda-regional>\n";
        return x;
    }

    // Builds one sequence from the inside out: documents first, then the regional file with their
    // checksums, then index.xml with the regional file's checksum, and last the checksum of
    // index.xml. False ends the run.
    bool Sequence(int s)
    {
        // Must come first, since IDs, paths and expected entries all read m_seq.
        m_seq = Seq(s);
        // One list for each catalogue entry, at the same index, and new for this sequence.
        std::vector<std::vector<LeafOut>> ich(m_ich.size()), m1(m_m1.size());

        // index.xml's own module 1 leaf (the regional file) is recorded first, as it is written first.
        const std::string regionalId = std::string(m_us ? "us" : "eu") + m_seq + "-m1-regional";
        const int regionalLeaf = AddExpected(s, kIndex, regionalId, Operation::New, {});

        // About an eighth of the leaves go to module 1. With 100 leaves that is 12, which leaves
        // 87 for the other modules and one for the regional file. The minimum of 2 covers the
        // cover letter and the US form.
        const int m1Budget = std::max(2, m_opt.leaves / 8);
        const int ichBudget = std::max(1, m_opt.leaves - 1 - m1Budget);
        if (!FillContainer(s, kIndex, ichBudget, ich))
            return false;

        // Module 1: a cover letter in every sequence (and the US form), then the rest.
        LeafOut form;
        // The cover letter is added outside FillContainer, so it is taken off the budget here.
        int m1Left = m1Budget - 1;
        if (m_us) {
            form.id = std::string("us") + m_seq + "-m1-356h";
            form.op = Operation::New;
            form.href = "fda-form-356h.pdf";
            form.title = "Form FDA 356h";
            form.expected = AddExpected(s, kRegional, form.id, Operation::New, {});
            if (!WriteDocument(kRegional, form, {}))
                return false;
            // WriteDocument has just set the version. It is cleared again because module 1 leaves
            // are written without that attribute.
            form.appVersion = nullptr;
            --m1Left;
        }
        // Index 0 is the cover letter section in both regional catalogues. Passing lifecycle as
        // false keeps the document out of later sequences.
        if (!AddNew(s, kRegional, 0, m1, false, std::string(m_m1[0].folder) + "/cover-" + m_seq + ".pdf", "Cover letter " + m_seq))
            return false;
        if (!FillContainer(s, kRegional, std::max(0, m1Left), m1))
            return false;
        // Drops the application version from all module 1 leaves before they are rendered.
        for (auto& list : m1)
            for (LeafOut& l : list)
                l.appVersion = nullptr;

        // Called once for a sequence: the EU variant draws random numbers and updates the activity
        // state.
        const std::string regional = m_us ? UsRegional(s, m1, form) : EuRegional(s, m1);
        const std::string regionalMd5 = Md5(regional);
        // Completes the expected leaf that was recorded at the start, before the file's contents
        // existed.
        m_checksums[regionalLeaf] = regionalMd5;
        if (!m_files.Write(m_seq + "/" + m_regional, regional))
            return false;

        std::string x;
        x.reserve(static_cast<size_t>(m_opt.leaves) * 420 + 4096);
        x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ectd:ectd SYSTEM \"util/dtd/ich-ectd-3-2.dtd\">\n";
        x += "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\" dtd-version=\"3.2\" xml:lang=\"en\">\n";
        x += "  <m1-administrative-information-and-prescribing-information>\n";
        LeafOut rl;
        rl.id = regionalId;
        rl.op = Operation::New;
        rl.checksum = regionalMd5;
        rl.href = m_regional;
        rl.title = m_us ? "US Module 1" : "EU Module 1";
        WriteLeaf(x, 2, rl);
        x += "  </m1-administrative-information-and-prescribing-information>\n";
        // Indexed by module number. The two null entries are not read, because the loop starts at
        // 2.
        static const char* kModules[] = {nullptr, nullptr, kM2, kM3, kM4, kM5};
        for (int module = 2; module <= 5; ++module) {
            // The module element is written only if one of its sections has leaves, so a small
            // sequence may lack whole modules.
            bool any = false;
            for (size_t i = 0; i < m_ich.size() && !any; ++i)
                any = m_ich[i].module == module && !ich[i].empty();
            if (!any)
                continue;
            x += std::string("  <") + kModules[module] + ">\n";
            WriteSlots(x, 2, m_ich, ich, module, true);
            x += std::string("  </") + kModules[module] + ">\n";
        }
        x += "</ectd:ectd>\n";
        if (!m_files.Write(m_seq + "/index.xml", x))
            return false;
        // Hashes the very text queued for index.xml, so the two files agree.
        return m_files.Write(m_seq + "/index-md5.txt", Md5(x));
    }

    bool WriteExpected()
    {
        // Tab-separated lines, in the form ReadExpected parses. The totals repeat what the leaf
        // lines say, which lets the reader notice a truncated or edited file.
        std::string t;
        t.reserve(m_exp.leaves.size() * 96 + 512);
        t += "# ectd-bench: what was generated, and the lifecycle state each leaf must end in\n";
        t += "region\t" + m_opt.region.toStdString() + "\n";
        t += "seed\t" + std::to_string(m_opt.seed) + "\n";
        t += "sequences\t" + std::to_string(m_opt.sequences) + "\n";
        t += "leaves\t" + std::to_string(m_exp.leaves.size()) + "\n";
        for (Operation op : {Operation::New, Operation::Append, Operation::Replace, Operation::Delete})
            t += std::string("operation\t") + OperationName(op) + "\t" + std::to_string(m_exp.operationCounts[static_cast<int>(op)]) + "\n";
        for (Outcome o : {Outcome::Current, Outcome::Appended, Outcome::Replaced, Outcome::Deleted})
            t += std::string("outcome\t") + OutcomeName(o) + "\t" + std::to_string(m_exp.outcomeCounts[static_cast<int>(o)]) + "\n";
        t += "# leaf\tsequence\tfile\tID\toperation\tmodified-file\toutcome\n";
        for (const ExpectedLeaf& l : m_exp.leaves) {
            // Seven fields, always. A leaf without a target gets a hyphen, which the reader turns
            // back into an empty string.
            t += "leaf\t" + l.sequence.toStdString() + "\t" + l.container.toStdString() + "\t" + l.id.toStdString() + "\t" +
                 OperationName(l.operation) + "\t" + (l.modifiedFile.isEmpty() ? std::string("-") : l.modifiedFile.toStdString()) +
                 "\t" + OutcomeName(l.outcome) + "\n";
        }
        // Goes to the root of the output folder, beside the sequences.
        return m_files.Write(kExpectedFileName, std::move(t));
    }

    // A reference, so the options must outlive the generator.
    const GenerateOptions& m_opt;
    Rng m_rng;
    FileWriter m_files;
    bool m_us;
    std::vector<Slot> m_ich;
    std::vector<Slot> m_m1;
    // Type and first sequence of the EU activity in progress, carried from one sequence to the
    // next by EuRegional.
    std::string m_euType = "maa";
    std::string m_euActivity = "0000";
    const char* m_regional;
    const char* m_regionalDir;
    // The current sequence as four digits, set at the start of Sequence.
    std::string m_seq;
    Expected m_exp;
    std::vector<std::string> m_checksums; // per expected leaf
    std::vector<int> m_leafSeq;           // per expected leaf
    std::vector<Doc> m_docs;
    // One list for index.xml and one for the regional file, indexed by Container.
    std::vector<int> m_alive[2];
    // None of the counters starts again with a new sequence, which keeps IDs, document numbers and
    // study numbers distinct through the application.
    int m_leafCounter = 0;
    int m_docCounter = 0;
    int m_studyCounter = 0;
};

} // namespace

// Makes MakePdf, which is local to this source file, available to other benchmarks.
std::string MakeOnePagePdf(const std::string& title, const std::vector<std::string>& lines)
{
    return MakePdf(title, lines);
}

// Checks all options before touching the disk, so a rejected call leaves nothing behind. A failure
// during generation leaves the files written so far.
GenerateResult Generate(const GenerateOptions& options, const QString& dir)
{
    GenerateResult result;
    // The upper limit makes 9999 the highest sequence number, the last that fits four digits.
    if (options.sequences < 1 || options.sequences > 10000) {
        result.error = "--sequences must lie between 1 and 10000";
        return result;
    }
    // Four leaves are the smallest split: the regional file, one leaf in modules 2 to 5, and two
    // in module 1.
    if (options.leaves < 4) {
        result.error = "--leaves must be at least 4";
        return result;
    }
    if (options.region != "eu" && options.region != "us") {
        result.error = "--region must be eu or us";
        return result;
    }
    QDir target(dir);
    // Hidden and system entries count too, so a folder that merely looks empty is refused.
    if (target.exists() && !target.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        result.error = "the folder is not empty: " + dir;
        return result;
    }
    if (!QDir().mkpath(dir)) {
        result.error = "cannot create the folder " + dir;
        return result;
    }
    Generator g(options, dir);
    result.ok = g.Run(result);
    return result;
}

// Parses what WriteExpected wrote and fails at the first malformed line. After a failure, expected
// may hold the part read so far; error may be null.
bool ReadExpected(const QString& dir, Expected& expected, QString* error)
{
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    QFile file(QDir(dir).filePath(kExpectedFileName));
    if (!file.open(QIODevice::ReadOnly))
        return fail("cannot read " + file.fileName());
    expected = Expected{};
    std::array<int, 4> ops{}, outcomes{};
    // Stays -1 when the leaves line is absent, which no leaf count can match, so such a file is
    // refused.
    qsizetype declared = -1;
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // split returns at least one field, so reading the first is fine for any line. Each branch
        // also checks the number of fields, and an unknown key ends up as malformed.
        const QStringList f = line.split('\t');
        const QString bad = QString("%1 line %2: malformed").arg(file.fileName()).arg(lineNo);
        if (f[0] == "region" && f.size() == 2) {
            expected.region = f[1];
        } else if (f[0] == "seed" && f.size() == 2) {
            expected.seed = f[1].toULongLong();
        } else if (f[0] == "sequences" && f.size() == 2) {
            expected.sequences = f[1].toInt();
        } else if (f[0] == "leaves" && f.size() == 2) {
            declared = f[1].toLongLong();
        } else if (f[0] == "operation" && f.size() == 3) {
            Operation op;
            if (!ParseOperation(f[1], op))
                return fail(bad);
            // Stores the stated total for comparison with the recounted one. An operation without
            // such a line counts as 0.
            ops[static_cast<int>(op)] = f[2].toInt();
        } else if (f[0] == "outcome" && f.size() == 3) {
            Outcome o;
            if (!ParseOutcome(f[1], o))
                return fail(bad);
            outcomes[static_cast<int>(o)] = f[2].toInt();
        } else if (f[0] == "leaf" && f.size() == 7) {
            ExpectedLeaf l;
            l.sequence = f[1];
            l.container = f[2];
            l.id = f[3];
            if (!ParseOperation(f[4], l.operation) || !ParseOutcome(f[6], l.outcome))
                return fail(bad);
            // Reverses the hyphen that stands for no target.
            l.modifiedFile = f[5] == "-" ? QString() : f[5];
            expected.leaves.push_back(std::move(l));
        } else {
            return fail(bad);
        }
    }
    // Counts from the leaves actually read, to be held against the totals in the file. A file cut
    // off after some leaf lines parses line by line but fails here.
    expected.Recount();
    if (declared != static_cast<qsizetype>(expected.leaves.size()) || ops != expected.operationCounts ||
        outcomes != expected.outcomeCounts)
        return fail(file.fileName() + ": the totals do not match the leaves listed");
    return true;
}

} // namespace bench
