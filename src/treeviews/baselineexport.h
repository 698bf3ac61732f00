#pragma once

// "Export Baseline Sequence": the current view of the whole application
// written as one sequence "0000" below a chosen folder D. The export root is
// R = D + the application's folder name; it holds the backbone, "m1/" with the
// regional file, the "util" folder of the template sequence and every shown
// document at R + M + "/" + P (P the leaf's relative path from its sequence
// folder, M its module folder, the characters 6 and 7 of P).
//
// The template sequence is the newest one (the first of the application's
// list, which the open sorts newest first).

#include "core/xml/xmldom.h"

#include <QString>
#include <QStringList>

#include <functional>

class TDmParse;
class TSubmissionInfo;

// The lifecycle status of the document behind a "leaf" element.
using TBaselineLeafStatus = std::function<quint8(const TXmlNode& leaf)>;

// The backbone rewrite, children from the last to the first: a leaf that is
// replaced, deleted or a "delete" goes; the others point at the copied
// document (M/S/M/..., S the sequence folder of the file that held it; a
// module-1 regional file at "m1/" + its name), become "new" and lose
// "modified-file" and "container_file".
void RewriteBaselineBackbone(TXmlNode element, const TBaselineLeafStatus& statusOf);
// The regional rewrite: leaves as above, their references led from "m1/"
// through their sequence's module-1 folder; a "doc-content" reference becomes
// its relative path; a "modified" property goes and an "operation" one
// becomes "new".
void RewriteBaselineRegional(TXmlNode element, const TBaselineLeafStatus& statusOf);
// Sets the regional file's sequence number to "0000" where the region keeps
// it (jp: the document identifier's part after its first "-"). An element
// that is not there is left alone; other regions: nothing.
void SetBaselineSequenceNumbers(TXmlDocument& regional, const QString& region, const QString& dtdVersion);

// The module folder of a relative document path ("0001/m3/..." gives "m3").
QString BaselineModuleFolder(const QString& relativePath);
// The export root below the destination: the folder name with "/", "\" and
// control characters as "_" (a name of dots only, or none, as "_").
QString BaselineExportRoot(const QString& destination, const QString& folderName);

// Writes R + the template's backbone file name and R + "m1/" + its regional
// file name. False, with the reason added to problems, when a file cannot be
// written or the application has no merged tree to write.
bool WriteBaselineXmlFiles(const QString& root, TDmParse& parser, TSubmissionInfo* templ,
                           const TBaselineLeafStatus& statusOf, QStringList& problems);

struct TBaselineExportResult
{
    QString Root;        // the export root R
    int Documents = 0;   // documents placed
    QStringList Problems; // documents that could not be placed, files that could not be written
    bool Written = false; // both XML files written
    double DocumentsMs = 0; // the "util" folder and the documents, to their write-back
    double XmlMs = 0;       // the two XML files
};

// The export into destination (see the top of this file). Online the
// documents are downloaded through `download` (address, target file), else
// copied, each complete or not at all, without a flush per file: the file
// system of R is written back once after the last document, before the XML
// files. A document path that would leave R is refused. The result says
// whether the sequence was written; documents that could not be placed are
// listed in its Problems.
TBaselineExportResult ExportCurrentView(
    const QString& destination, TDmParse& parser, bool online,
    const std::function<bool(const QString& address, const QString& target)>& download);
