#pragma once

// EAEU dossiers: one XML file per sequence with a header, one entry per
// document and each document's bytes as base64 text inside the file.
//
// - Recognition and discovery (UI thread): IsEAEUDossierXml,
//   GetEAEUSubmissionSequence, FindEAEUDossierFiles, DiscoverEAEUBackbones,
//   SetSingleBackbone. The early reads stop before the first document entry.
// - Loading (TDmParse::FillBackboneInfoListEAEU, eaeu_split.cpp): one
//   ThreadSplitXML per dossier. Each streams its dossier once (libxml2 SAX, so
//   a document's base64 text is never held whole), writes one "<DocId>.xml"
//   per document and the cut dossier into the dossier's cache folder, then
//   reads the cut dossier into a new sequence and its leaves. All model
//   changes of a worker are made under the shared model lock; the worker marks
//   its backbone parsed last, also after a failure.
// - Section tree and lifecycle grouping: eaeu_tree.cpp.
// - Document files: ExtractEAEULeafFile decodes a split file's base64 into
//   the leaf's document file (strict, streamed, written atomically).
//
// Names taken from dossier content ("csdo:DocId", "csdo:DocName") must be
// single file names (IsSafeEAEUFileName); every file written lies inside the
// dossier's cache folder below GetCacheFolder(). A written document takes
// the extension of its media type when that is a plain one
// (EAEUDocumentExtension); anything else is written as a ".bin" data file.
// Documents are written without execute permission, and the desktop roads
// refuse program files whatever their extension.

#include "core/base/seams.h"
#include "core/model/applicationinfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QIODevice>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TDmParse;

// ---------------------------------------------------------------- candidate files

// One dossier file found in a folder.
struct TEAEUXmlFile
{
    QString FilePath;
    QString SequenceNumber;
    bool IncludePDF = false;
    qint64 FileSize = 0;
    QDateTime LastModifyTime; // local time of the last write
    bool IsValid = false;     // the file chosen for its sequence
    bool SameSequenceFile = false;
};

// ---------------------------------------------------------------- seams

// What the duplicate dialog ("Loading method selection") answers.
struct TEAEUDupChoice
{
    int LoadType = 1;      // 0: latest by time, 1: largest file
    bool NoPrompt = false; // "No prompt" checked
};

// What the EAEU code needs of the main window (set by it; tests set them too).
struct TEAEUServices
{
    // Shows TfrmEAEUDupXML modally with the item preselected; unset: the
    // configured EAEUXmlLoadType is used without asking.
    // `duplicates` names each sequence given by more than one file and its files.
    std::function<TEAEUDupChoice(int preselected, const QString& duplicates)> DupXMLPrompt;
    // A plain message in the UI thread; unset: the program's message dialog.
    std::function<void(const QString& text)> ShowMessage;
    // The online cache root (`CachedPath` of the main window's cache configuration).
    std::function<QString()> CachedPath;

    TSeamList Seams() const
    {
        return {SeamOf(QStringLiteral("EAEUServices.DupXMLPrompt"), DupXMLPrompt),
                SeamOf(QStringLiteral("EAEUServices.ShowMessage"), ShowMessage),
                SeamOf(QStringLiteral("EAEUServices.CachedPath"), CachedPath)};
    }
};
TEAEUServices& EAEUServices();

// ---------------------------------------------------------------- recognition

// The file ends in ".xml" (any case), its root is
// "doc:DrugRegistrationDocDossierContentDetails" and its child "csdo:EDocCode"
// reads "R.022". Reading stops at the first document entry.
bool IsEAEUDossierXml(const QString& path);
// "hcsdo:SubmissionSequence" of the first document entry; empty on failure.
QString GetEAEUSubmissionSequence(const QString& path);

// ---------------------------------------------------------------- discovery

// Every dossier below the folder, subfolders in place, entries by name.
QStringList FindEAEUDossierFiles(const QString& folder);
TEAEUXmlFile MakeEAEUXmlFile(const QString& path);
// Two entries share a sequence number (ignoring case).
bool HasDuplicateSequence(const QList<TEAEUXmlFile>& list);
// One line per sequence that more than one file gives ("msg.eaeu.duplicate.sequence":
// the sequence number and its files, in list order); empty without duplicates.
QString DuplicateSequencesText(const QList<TEAEUXmlFile>& list);
// Load type 0: SequenceNumber ascending, then newest first; otherwise
// SequenceNumber ascending, then largest first. Stable.
void SortEAEUXmlFiles(QList<TEAEUXmlFile>& list, int loadType);
// Marks the first file of each sequence number (ignoring case) IsValid and
// returns those paths in list order.
QStringList ChooseEAEUXmlFiles(QList<TEAEUXmlFile>& list);
// Fills the parser's backbone list from the dossiers below the folder;
// xmlfileList receives the candidates. Returns the number of sequences.
int DiscoverEAEUBackbones(TDmParse& parser, const QString& folder, QList<TEAEUXmlFile>& xmlfileList);
// One backbone for one opened dossier file.
void SetSingleBackbone(TDmParse& parser, const QString& path);

// ---------------------------------------------------------------- file names and cache

// A name from dossier content usable as one file name: IsSafePathComponent,
// no control characters, not starting with ".", at most 200 characters.
bool IsSafeEAEUFileName(const QString& name);
// The media type with every "*" removed and a dot added when missing
// ("*.zip" gives ".zip", case kept); ".pdf" for an empty one. Only "." and
// 1 to 10 ASCII letters or digits is used as it stands; anything else is
// ".bin".
QString EAEUDocumentExtension(const QString& mediaTypeCode);
// The dossier's path below the cache folder: the opened folder's own name,
// the subfolders down to the dossier and its file name without extension,
// each a safe component, with a trailing "/". Empty when no safe path exists.
QString GetEAEUCachePath(const QString& rootPath, const QString& dossierPath);

// ---------------------------------------------------------------- base64

// Strict base64 (standard alphabet, "=" padding) fed in pieces of any size;
// whitespace is skipped, so line breaks never shift the 4-character groups.
class TBase64Decoder
{
public:
    // Appends the decoded bytes of the piece; false once the text is invalid.
    bool Feed(const char* data, qsizetype size, QByteArray& out);
    // True when the text ended on a complete group and was valid throughout.
    bool Finish() const { return !m_failed && m_count == 0 && m_total > 0; }
    bool Failed() const { return m_failed; }
    qint64 CharCount() const { return m_total; }

private:
    unsigned char m_quad[4] = {};
    int m_count = 0;
    int m_pad = 0;
    bool m_done = false; // a padded group was seen: only whitespace may follow
    bool m_failed = false;
    qint64 m_total = 0;
};

// The bytes of a base64 text; ok false (and empty bytes) when invalid.
QByteArray Base64StrToBytes(const QString& text, bool* ok = nullptr);
// Decodes the text into the target (replaced atomically); false for an empty
// or invalid text and on any write failure (the target is then unchanged).
bool Base64ToFile(const QString& base64Text, const QString& target);
// Writes the leaf's document from its split file; true on success.
bool ExtractEAEULeafFile(TLeafInfo* leaf);

// ---------------------------------------------------------------- splitting

struct TEAEUSplitResult
{
    bool Ok = false;
    bool TooDeep = false;      // refused: elements nested beyond the parse policy's limit
    QString Error;
    QStringList DocumentFiles; // the "<DocId>.xml" files written
    int RefusedDocuments = 0;  // entries whose DocId is no safe file name
};

// Streams the dossier once: each "hcsdo:DocCopyBinaryText" goes into
// cacheFolder/<DocId>.xml, the rest into cutFile (both replaced atomically).
// With cutFile empty no file is written and cutXml (when given) receives the
// cut dossier with empty "hcsdo:DocCopyBinaryText" elements.
TEAEUSplitResult SplitEAEUDossier(const QString& dossierPath, const QString& cacheFolder, const QString& cutFile,
                                  QByteArray* cutXml = nullptr);
// Streams the base64 text of a split file's root into out, decoded; false
// when the file is not well formed or the text is empty or invalid.
bool DecodeEAEUSplitFile(const QString& splitFile, QIODevice& out, QString* error = nullptr);
// The root element's attribute of a split file, read without its text.
QString ReadEAEUSplitFileAttribute(const QString& splitFile, const QString& attribute, bool* hasRoot = nullptr);

// ---------------------------------------------------------------- sequence header

// What the worker knows of the run it belongs to.
struct TEAEUWorkContext
{
    bool Online = false;
    QString CachedPath; // online cache root
};

// A new sequence for the backbone with its header read from the dossier, or
// null when the file does not exist. A header read error is put in *error;
// the sequence keeps what was read before it.
std::unique_ptr<TSubmissionInfo> CreateEAEUSubmissionInfo(TBackboneInfo* BackboneInfo, const QString& aPath,
                                                          const TEAEUWorkContext& ctx, QString* error = nullptr);
// One "hccdo:RegistrationDossierDocDetails" element; null for a null node.
std::unique_ptr<TLeafInfo> ReadEAEULeaf(const TXmlNode& ANode, TSubmissionInfo* SubmInfo, const QString& containerFile,
                                        const TEAEUWorkContext& ctx);
// The envelope of a cut dossier's root read from its header elements.
std::unique_ptr<TEAEUEnvelope> ReadEAEUEnvelopeFromHeader(const TXmlNode& root);
// The dossier's envelope part: its root element with the header children, read
// up to the first document entry (memory bounded by the header's size). Empty
// when the file cannot be read that far.
QByteArray ReadEAEUEnvelopePart(const QString& path);
// The envelope of an envelope part by the EAEU XPath mapping; null when the
// root is not a dossier's or there is no mapping file.
std::unique_ptr<TEAEUEnvelope> ReadEAEUEnvelope(TDmParse& parser, const QByteArray& envelopePart,
                                                const QString& fileName, const QString& version);

// ---------------------------------------------------------------- ordering

// Level (as a number), then SubmissionSequence (ignoring case): < 0, 0, > 0.
int CompareEAEULeavesByLevel(const TLeafInfo* a, const TLeafInfo* b);
// SubmissionSequence descending (ignoring case), then EAEUOrderIndex ascending. Stable.
void SortEAEUAllLeafList(QList<TLeafInfo*>& list);

// ---------------------------------------------------------------- loading state

// Shared by the loader and its workers: the model lock, the end of the wait,
// and the messages the workers hand to the UI thread.
struct TEAEUState
{
    std::mutex ModelLock;
    bool Abandoned = false;   // the loader stopped waiting: workers touch nothing more
    QStringList Messages;     // under ModelLock
    QStringList Broken;       // dossiers refused as broken, under ModelLock
};

// The worker of one dossier. Started by its creator; marks its backbone
// parsed last whatever happened.
class ThreadSplitXML : public QThread
{
public:
    ThreadSplitXML(TDmParse* parser, TBackboneInfo* BackboneInfo, const QString& aPath,
                   std::shared_ptr<TEAEUState> state, const TEAEUWorkContext& ctx);
    ~ThreadSplitXML() override;

    TBackboneInfo* FBackboneInfo;
    QString FXMLFile;
    QString FPath; // the dossier's path below the cache folder, with "/"
    // Set with release order after the backbone was marked.
    std::atomic<bool> Done{false};

    void SplitAndParse();

protected:
    void run() override;

private:
    // Logs the dossier refused for its depth and lists it as broken.
    void RefuseTooDeep();
    TDmParse* m_parser;
    std::shared_ptr<TEAEUState> m_state;
    TEAEUWorkContext m_ctx;
};
