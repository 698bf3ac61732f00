#pragma once

// Writes synthetic eCTD applications for the benchmarks: N sequence folders
// "0000".. with an ICH 3.2 backbone, an EU (M1 3.0.1) or US (3.3) regional file,
// small real PDF documents, study tagging files, true MD5 checksums and a mix of
// lifecycle operations. The output depends only on the options (same seed, same
// bytes). What was generated is recorded in DIR/.bench-expected, which is not a
// sequence folder.

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class Operation { New, Append, Replace, Delete };
// The expected lifecycle state of a leaf once every sequence is loaded:
// current (shown in the current view), appended (another leaf appends to it, still
// shown), replaced (a later leaf replaced it or the document it appends to),
// deleted (a later leaf deleted it or the document it appends to; a delete leaf
// itself is "deleted" too).
enum class Outcome { Current, Appended, Replaced, Deleted };

const char* OperationName(Operation op);
const char* OutcomeName(Outcome outcome);
bool ParseOperation(const QString& text, Operation& op);
bool ParseOutcome(const QString& text, Outcome& outcome);

struct GenerateOptions
{
    int sequences = 10;
    int leaves = 100;      // about this many leaves per sequence, modules 1 to 5
    std::uint64_t seed = 1;
    QString region = "eu"; // "eu" or "us"
    // eu: each sequence's envelope names the sequence before it as related, so the
    // application is one regulatory activity (off: a new activity every third sequence).
    bool chain = false;
    // eu: this many member-state envelopes beside the EMA one, each sequence
    // carrying about two thirds of them (the tracking table's columns).
    int memberStates = 0;
};

struct ExpectedLeaf
{
    QString sequence;     // "0003"
    QString container;    // "index.xml" or the regional file ("m1/eu/eu-regional.xml")
    QString id;
    Operation operation = Operation::New;
    QString modifiedFile; // as written on the leaf; empty for "new"
    Outcome outcome = Outcome::Current;
};

struct Expected
{
    QString region;
    std::uint64_t seed = 0;
    int sequences = 0;
    std::vector<ExpectedLeaf> leaves; // in the order generated, sequence by sequence
    std::array<int, 4> operationCounts{};
    std::array<int, 4> outcomeCounts{};
    void Recount();
};

struct GenerateResult
{
    bool ok = false;
    QString error;
    Expected expected;
    int files = 0;        // files written (documents, XML files, index-md5.txt)
    std::int64_t bytes = 0;
};

// The file beside the sequence folders that records what was generated.
inline constexpr const char* kExpectedFileName = ".bench-expected";

// A one-page PDF 1.4 with a title line and a few lines of text.
std::string MakeOnePagePdf(const std::string& title, const std::vector<std::string>& lines);

// Generates into dir, which must be missing or empty.
GenerateResult Generate(const GenerateOptions& options, const QString& dir);

// Reads dir/.bench-expected; false with error set when it is missing or malformed.
bool ReadExpected(const QString& dir, Expected& expected, QString* error = nullptr);

} // namespace bench
