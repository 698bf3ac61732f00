// The streaming split of EAEU dossiers, the worker per dossier and the
// loader that runs the workers and waits for them.
//
// The split uses libxml2's SAX interface (the qualified-name callbacks), fed
// from the file in pieces: a document's base64 text arrives in small pieces
// and goes straight to its split file, so memory stays small whatever the
// size of the embedded documents (the reader API would hold a whole text node).

#include "parsing/eaeu.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/lang/mainwindowservices.h"
#include "core/lang/messagedlg.h"
#include "core/online/cacheconfig.h"
#include "core/xml/xmlparsepolicy.h"
#include "parsing/dmparse.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <cstring>
#include <vector>

namespace {

const char* const kEntryName = "hccdo:RegistrationDossierDocDetails";
const char* const kBinaryName = "hcsdo:DocCopyBinaryText";
const char* const kDocIdName = "csdo:DocId";

// ---------------------------------------------------------------- SAX driver

class TSaxSink
{
public:
    virtual ~TSaxSink() = default;
    virtual void Start(const char* name, const char** atts) = 0;
    virtual void End(const char* name) = 0;
    virtual void Text(const char* text, int len) = 0;
    virtual void Comment(const char*) {}
    virtual void PI(const char*, const char*) {}
    // Set by a callback to end the parse with a failure.
    QString Failure;
    bool TooDeep = false;
    xmlParserCtxtPtr Ctxt = nullptr;
    void Fail(const QString& why)
    {
        if (Failure.isEmpty())
            Failure = why;
        if (Ctxt)
            xmlStopParser(Ctxt);
    }
};

void SaxStart(void* ctx, const xmlChar* name, const xmlChar** atts)
{
    auto* sink = static_cast<TSaxSink*>(ctx);
    if (XmlStartTooDeep(sink->Ctxt)) {
        sink->TooDeep = true;
        sink->Fail(XmlTooDeepText());
        return;
    }
    sink->Start(reinterpret_cast<const char*>(name), reinterpret_cast<const char**>(atts));
}
void SaxEnd(void* ctx, const xmlChar* name) { static_cast<TSaxSink*>(ctx)->End(reinterpret_cast<const char*>(name)); }
void SaxText(void* ctx, const xmlChar* ch, int len)
{
    static_cast<TSaxSink*>(ctx)->Text(reinterpret_cast<const char*>(ch), len);
}
void SaxComment(void* ctx, const xmlChar* value)
{
    static_cast<TSaxSink*>(ctx)->Comment(reinterpret_cast<const char*>(value));
}
void SaxPI(void* ctx, const xmlChar* target, const xmlChar* data)
{
    static_cast<TSaxSink*>(ctx)->PI(reinterpret_cast<const char*>(target), reinterpret_cast<const char*>(data));
}

// Parses the file through the sink; false with an error text when it is not
// well formed, cannot be read or the sink failed.
bool RunSax(const QString& path, TSaxSink& sink, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open ") + path;
        return false;
    }
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof(handler));
    handler.initialized = 1; // qualified names as written, namespace declarations as attributes
    handler.startElement = SaxStart;
    handler.endElement = SaxEnd;
    handler.characters = SaxText;
    handler.cdataBlock = SaxText;
    handler.comment = SaxComment;
    handler.processingInstruction = SaxPI;
    const QByteArray local = QFile::encodeName(path);
    InitXmlParsePolicy();
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&handler, &sink, nullptr, 0, local.constData());
    if (!ctxt) {
        if (error)
            *error = QStringLiteral("no parser");
        return false;
    }
    xmlCtxtUseOptions(ctxt, XmlPolicyOptions(XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    sink.Ctxt = ctxt;
    std::vector<char> buffer(256 * 1024);
    bool ok = true;
    for (;;) {
        const qint64 n = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n < 0) {
            ok = false;
            sink.Fail(QStringLiteral("read error in ") + path);
            break;
        }
        const int rc = xmlParseChunk(ctxt, buffer.data(), static_cast<int>(n), n == 0 ? 1 : 0);
        if (rc != 0 || !sink.Failure.isEmpty() || ctxt->disableSAX) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
    }
    if (ok && !ctxt->wellFormed)
        ok = false;
    if (!ok && !sink.TooDeep && XmlErrorIsTooDeep(xmlCtxtGetLastError(ctxt))) {
        sink.TooDeep = true;
        sink.Failure = XmlTooDeepText();
    }
    if (!ok && error) {
        if (!sink.Failure.isEmpty()) {
            *error = sink.Failure;
        } else {
            const xmlError* e = xmlCtxtGetLastError(ctxt);
            *error = e && e->message ? QString::fromUtf8(e->message).trimmed() : QStringLiteral("not well formed");
        }
    }
    sink.Ctxt = nullptr;
    xmlFreeParserCtxt(ctxt);
    return ok;
}

// ---------------------------------------------------------------- XML output

void AppendEscaped(QByteArray& out, const char* s, int len, bool attribute)
{
    for (int i = 0; i < len; ++i) {
        const char c = s[i];
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"':
            if (attribute)
                out.append("&quot;");
            else
                out.append(c);
            break;
        case '\n':
            if (attribute)
                out.append("&#10;");
            else
                out.append(c);
            break;
        case '\r': out.append("&#13;"); break;
        case '\t':
            if (attribute)
                out.append("&#9;");
            else
                out.append(c);
            break;
        default: out.append(c);
        }
    }
}

void AppendStartTag(QByteArray& out, const char* name, const char** atts, const QList<QByteArray>& extraNs = {})
{
    out.append('<').append(name);
    for (const QByteArray& ns : extraNs)
        out.append(' ').append(ns);
    for (int i = 0; atts && atts[i]; i += 2) {
        out.append(' ').append(atts[i]).append("=\"");
        const char* v = atts[i + 1] ? atts[i + 1] : "";
        AppendEscaped(out, v, static_cast<int>(std::strlen(v)), true);
        out.append('"');
    }
    out.append('>');
}

// A buffered writer to a device.
class TOut
{
public:
    explicit TOut(QIODevice* dev) : m_dev(dev) {}
    QByteArray Buf;
    bool Flush(bool force = false)
    {
        if (!m_dev || (!force && Buf.size() < 256 * 1024))
            return true;
        const bool ok = m_dev->write(Buf) == Buf.size();
        Buf.clear();
        return ok;
    }

private:
    QIODevice* m_dev;
};

// ---------------------------------------------------------------- the splitter

class TSplitSink : public TSaxSink
{
public:
    TSplitSink(const QString& cacheFolder, QIODevice* cut, bool writeDocuments)
        : m_cacheFolder(cacheFolder), m_cut(cut), m_writeDocuments(writeDocuments)
    {
        m_cut.Buf.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    }

    TEAEUSplitResult Result;

    void Start(const char* name, const char** atts) override
    {
        if (m_binaryDepth > 0) {
            ++m_binaryDepth; // markup inside the document text is dropped
            return;
        }
        ++m_depth;
        QList<QByteArray> declared;
        for (int i = 0; atts && atts[i]; i += 2) {
            if (std::strncmp(atts[i], "xmlns", 5) == 0)
                declared << (QByteArray(atts[i]) + "=\"" + QByteArray(atts[i + 1] ? atts[i + 1] : "") + '"');
        }
        m_nsStack.push_back(declared);
        if (m_depth == 2) {
            m_inEntry = std::strcmp(name, kEntryName) == 0;
            m_entryDocId.clear();
        }
        if (m_inEntry && m_depth == 3 && std::strcmp(name, kDocIdName) == 0) {
            m_inDocId = true;
            m_docIdText.clear();
        }
        if (m_inEntry && m_depth == 3 && std::strcmp(name, kBinaryName) == 0) {
            StartBinary(name, atts);
            return;
        }
        AppendStartTag(m_cut.Buf, name, atts);
        FlushCut();
    }

    void End(const char* name) override
    {
        if (m_binaryDepth > 1) {
            --m_binaryDepth;
            return;
        }
        if (m_binaryDepth == 1) {
            EndBinary(name);
            m_binaryDepth = 0;
        } else {
            if (m_inDocId && m_depth == 3) {
                m_inDocId = false;
                m_entryDocId = QString::fromUtf8(m_docIdText).trimmed();
            }
            m_cut.Buf.append("</").append(name).append('>');
            FlushCut();
        }
        if (m_depth == 2)
            m_inEntry = false;
        m_nsStack.pop_back();
        --m_depth;
    }

    void Text(const char* text, int len) override
    {
        if (m_binaryDepth > 0) {
            if (m_binaryDepth == 1 && m_doc) {
                AppendEscaped(m_docBuf.Buf, text, len, false);
                if (!m_docBuf.Flush())
                    Fail(QStringLiteral("cannot write ") + m_doc->fileName());
            }
            return;
        }
        if (m_inDocId)
            m_docIdText.append(text, len);
        AppendEscaped(m_cut.Buf, text, len, false);
        FlushCut();
    }

    void Comment(const char* value) override
    {
        if (m_binaryDepth > 0)
            return;
        m_cut.Buf.append("<!--").append(value).append("-->");
    }

    void PI(const char* target, const char* data) override
    {
        if (m_binaryDepth > 0)
            return;
        m_cut.Buf.append("<?").append(target);
        if (data && *data)
            m_cut.Buf.append(' ').append(data);
        m_cut.Buf.append("?>");
    }

    bool FinishCut()
    {
        m_cut.Buf.append('\n');
        return m_cut.Flush(true);
    }

private:
    void FlushCut()
    {
        if (!m_cut.Flush())
            Fail(QStringLiteral("cannot write the cut dossier"));
    }

    void StartBinary(const char* name, const char** atts)
    {
        m_binaryDepth = 1;
        if (!m_writeDocuments) {
            // Kept as an empty element with its attributes.
            AppendStartTag(m_cut.Buf, name, atts);
            m_cut.Buf.append("</").append(name).append('>');
            return;
        }
        if (!IsSafeEAEUFileName(m_entryDocId)) {
            ++Result.RefusedDocuments;
            LogError(QStringLiteral("ThreadSplitXML.SaveBinaryNode() error message: unusable document ID \"%1\"")
                         .arg(m_entryDocId));
            return;
        }
        const QString target = m_cacheFolder + m_entryDocId + QStringLiteral(".xml");
        if (!IsPathInsideFolder(target, m_cacheFolder)) {
            ++Result.RefusedDocuments;
            return;
        }
        m_doc = std::make_unique<QSaveFile>(target);
        if (!m_doc->open(QIODevice::WriteOnly)) {
            Fail(QStringLiteral("cannot write ") + target);
            m_doc.reset();
            return;
        }
        m_docBuf = TOut(m_doc.get());
        m_docBuf.Buf.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        // The prefixes declared around the element, so the file stands alone.
        QList<QByteArray> ns;
        for (const QList<QByteArray>& level : m_nsStack)
            for (const QByteArray& d : level)
                if (!ns.contains(d))
                    ns << d;
        QList<QByteArray> own;
        for (int i = 0; atts && atts[i]; i += 2)
            if (std::strncmp(atts[i], "xmlns", 5) == 0)
                own << (QByteArray(atts[i]) + "=\"" + QByteArray(atts[i + 1] ? atts[i + 1] : "") + '"');
        for (const QByteArray& d : own)
            ns.removeAll(d);
        AppendStartTag(m_docBuf.Buf, name, atts, ns);
    }

    void EndBinary(const char* name)
    {
        if (!m_doc)
            return;
        m_docBuf.Buf.append("</").append(name).append(">\n");
        const QString file = m_doc->fileName();
        if (!m_docBuf.Flush(true) || !m_doc->commit())
            Fail(QStringLiteral("cannot write ") + file);
        else
            Result.DocumentFiles << file;
        m_doc.reset();
        m_docBuf = TOut(nullptr);
    }

    QString m_cacheFolder;
    TOut m_cut;
    bool m_writeDocuments;
    int m_depth = 0;
    int m_binaryDepth = 0;
    bool m_inEntry = false;
    bool m_inDocId = false;
    QByteArray m_docIdText;
    QString m_entryDocId;
    std::vector<QList<QByteArray>> m_nsStack;
    std::unique_ptr<QSaveFile> m_doc;
    TOut m_docBuf{nullptr};
};

// The decoded text of a split file's root.
class TDecodeSink : public TSaxSink
{
public:
    explicit TDecodeSink(QIODevice& out) : m_out(out) {}
    TBase64Decoder Decoder;
    bool SawRoot = false;

    void Start(const char*, const char**) override
    {
        ++m_depth;
        if (m_depth == 1)
            SawRoot = true;
        else
            Fail(QStringLiteral("markup inside the document text"));
    }
    void End(const char*) override { --m_depth; }
    void Text(const char* text, int len) override
    {
        if (m_depth != 1)
            return;
        m_piece.clear();
        if (!Decoder.Feed(text, len, m_piece)) {
            Fail(QStringLiteral("invalid base64 text"));
            return;
        }
        if (!m_piece.isEmpty() && m_out.write(m_piece) != m_piece.size())
            Fail(QStringLiteral("cannot write the document"));
    }

private:
    QIODevice& m_out;
    QByteArray m_piece;
    int m_depth = 0;
};

void HandToUiThread(TEAEUState& state, const QString& text)
{
    std::lock_guard<std::mutex> lock(state.ModelLock);
    state.Messages << text;
}

void ShowPlainMessage(const QString& text)
{
    if (EAEUServices().ShowMessage)
        EAEUServices().ShowMessage(text);
    else
        TESSARAMessageDlg(text, QString::fromLatin1(MainProgramMessageTitle), mtInformation, {mbOK}, true);
}

} // namespace

// ---------------------------------------------------------------- split and decode

TEAEUSplitResult SplitEAEUDossier(const QString& dossierPath, const QString& cacheFolder, const QString& cutFile,
                                  QByteArray* cutXml)
{
    TEAEUSplitResult result;
    std::unique_ptr<QSaveFile> cut;
    QBuffer memory;
    QIODevice* dev = nullptr;
    if (!cutFile.isEmpty()) {
        if (!IsPathInsideFolder(cutFile, cacheFolder)) {
            result.Error = QStringLiteral("refused path ") + cutFile;
            return result;
        }
        cut = std::make_unique<QSaveFile>(cutFile);
        if (!cut->open(QIODevice::WriteOnly)) {
            result.Error = QStringLiteral("cannot write ") + cutFile;
            return result;
        }
        dev = cut.get();
    } else if (cutXml) {
        memory.setBuffer(cutXml);
        memory.open(QIODevice::WriteOnly | QIODevice::Truncate);
        dev = &memory;
    }
    QString folder = cacheFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    TSplitSink sink(folder, dev, !cutFile.isEmpty());
    QString error;
    bool ok = RunSax(dossierPath, sink, &error);
    ok = ok && sink.FinishCut();
    result = sink.Result;
    result.TooDeep = sink.TooDeep;
    if (ok && cut && !cut->commit()) {
        ok = false;
        error = QStringLiteral("cannot write ") + cutFile;
    }
    if (!ok) {
        if (cut)
            cut->cancelWriting();
        result.Error = error;
    }
    result.Ok = ok;
    return result;
}

bool DecodeEAEUSplitFile(const QString& splitFile, QIODevice& out, QString* error)
{
    TDecodeSink sink(out);
    QString why;
    bool ok = RunSax(splitFile, sink, &why);
    if (ok && !sink.Decoder.Finish()) {
        ok = false;
        why = sink.Decoder.CharCount() == 0 ? QStringLiteral("empty document text")
                                            : QStringLiteral("incomplete base64 text");
    }
    if (!ok && error)
        *error = why;
    return ok;
}

QString ReadEAEUSplitFileAttribute(const QString& splitFile, const QString& attribute, bool* hasRoot)
{
    if (hasRoot)
        *hasRoot = false;
    const QByteArray local = QFile::encodeName(splitFile);
    xmlTextReaderPtr reader = XmlPolicyReaderForFile(local.constData(), XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader)
        return QString();
    QString value;
    while (xmlTextReaderRead(reader) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
            continue;
        if (hasRoot)
            *hasRoot = true;
        const QByteArray name = attribute.toUtf8();
        if (xmlChar* v = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name.constData()))) {
            value = QString::fromUtf8(reinterpret_cast<const char*>(v));
            xmlFree(v);
        }
        break;
    }
    xmlFreeTextReader(reader);
    return value;
}

// ---------------------------------------------------------------- the worker

void ThreadSplitXML::RefuseTooDeep()
{
    LogWarn(QStringLiteral("The EAEU dossier was not read: ") + XmlTooDeepText() + QStringLiteral(": ") + FXMLFile);
    std::lock_guard<std::mutex> lock(m_state->ModelLock);
    if (!m_state->Abandoned)
        m_state->Broken << FXMLFile;
}

ThreadSplitXML::ThreadSplitXML(TDmParse* parser, TBackboneInfo* BackboneInfo, const QString& aPath,
                               std::shared_ptr<TEAEUState> state, const TEAEUWorkContext& ctx)
    : FBackboneInfo(BackboneInfo), m_parser(parser), m_state(std::move(state)), m_ctx(ctx)
{
    FXMLFile = BackboneInfo ? BackboneInfo->BackboneUrl : QString();
    FPath = aPath;
    if (!m_ctx.Online && !FPath.isEmpty()) {
        const QString folder = GetCacheFolder() + FPath;
        if (!QDir(folder).exists())
            QDir().mkpath(folder);
    }
    start();
}

ThreadSplitXML::~ThreadSplitXML() { wait(); }

void ThreadSplitXML::run()
{
    try {
        SplitAndParse();
    } catch (const std::exception& e) {
        LogRoutineError("ThreadSplitXML", "SplitAndParse", e);
    } catch (...) {
        LogRoutineError("ThreadSplitXML", "SplitAndParse", QStringLiteral("unknown error"));
    }
    {
        std::lock_guard<std::mutex> lock(m_state->ModelLock);
        if (!m_state->Abandoned && FBackboneInfo)
            FBackboneInfo->EAEUParsed = true;
    }
    Done.store(true, std::memory_order_release);
}

void ThreadSplitXML::SplitAndParse()
{
    if (!FBackboneInfo)
        return;
    const QString cacheFolder = GetCacheFolder() + FPath;
    const QString cutFile = cacheFolder + QFileInfo(FXMLFile).fileName();
    if (!m_ctx.Online) {
        if (FPath.isEmpty() || !IsPathInsideFolder(cacheFolder, GetCacheFolder())) {
            LogError(QStringLiteral("ThreadSplitXML.SplitAndParse() error message: no cache folder for ") + FXMLFile);
            return;
        }
        if (!QFileInfo(FXMLFile).isFile())
            return;
        const TEAEUSplitResult split = SplitEAEUDossier(FXMLFile, cacheFolder, cutFile);
        if (!split.Ok) {
            if (split.TooDeep)
                RefuseTooDeep();
            else
                LogError(QStringLiteral("ThreadSplitXML.SplitAndParse() error message: ") + split.Error);
            return;
        }
    }

    QString headerError;
    std::unique_ptr<TSubmissionInfo> S = CreateEAEUSubmissionInfo(FBackboneInfo, FPath, m_ctx, &headerError);
    if (!S)
        return;
    if (!headerError.isEmpty())
        HandToUiThread(*m_state, headerError);
    S->InProcessType = FBackboneInfo->InProcessType;

    // The entries come from the cut dossier (online: the dossier cut in
    // memory, without its documents' text); they join the shared leaf list
    // only with their sequence, under the model lock.
    std::vector<std::unique_ptr<TLeafInfo>> leaves;
    try {
        TXmlDocument doc;
        bool loaded = false;
        if (m_ctx.Online) {
            QByteArray cut;
            const TEAEUSplitResult split = SplitEAEUDossier(S->EAEUXMLNotBinary, QString(), QString(), &cut);
            if (split.TooDeep) {
                RefuseTooDeep();
                return;
            }
            loaded = split.Ok && doc.LoadFromBytes(cut, S->EAEUXMLNotBinary);
        } else {
            loaded = doc.LoadFromFile(S->EAEUXMLNotBinary);
        }
        const TXmlNode root = loaded ? doc.DocumentElement() : TXmlNode();
        if (!root.IsNull()) {
            // The sequence is still this worker's own: no lock for its envelope.
            m_parser->ParseEAEUMetaData(S.get());
            int index = 0;
            for (const TXmlNode& entry : root.ChildElements(QString::fromLatin1(kEntryName))) {
                std::unique_ptr<TLeafInfo> L = ReadEAEULeaf(entry, S.get(), S->EAEUXMLNotBinary, m_ctx);
                if (!L)
                    continue;
                L->EditEAEU().EAEUOrderIndex = index++;
                leaves.push_back(std::move(L));
            }
        }
    } catch (const std::exception& e) {
        LogRoutineError("ThreadSplitXML", "SplitAndParse", e);
    }

    std::lock_guard<std::mutex> lock(m_state->ModelLock);
    if (m_state->Abandoned)
        return;
    QList<TLeafInfo*> added;
    for (std::unique_ptr<TLeafInfo>& L : leaves)
        added << S->AdoptLeafInfo(std::move(L));
    TSubmissionInfo* raw = S.get();
    TApplicationInfo& A = *m_parser->ApplicationInfo;
    if (!A.AddToSubmissionList(S)) {
        m_state->Messages << QStringLiteral("The sequence %1 of %2 is already loaded; the file is left out.")
                                 .arg(raw->SequenceNumber, FXMLFile);
        return;
    }
    m_parser->SubmissionInfo = raw;
    A.Region = raw->Region;
    m_parser->EAEUAllLeafList.append(added);
}

// ---------------------------------------------------------------- the loader

void TDmParse::FillBackboneInfoListEAEU(const QString& RootPath)
{
    ClearApplicationInfo();
    TApplicationInfo& A = *ApplicationInfo;
    A.Caption.clear();
    A.AppFolderName.clear();
    xmlInitParser();

    auto state = std::make_shared<TEAEUState>();
    EAEUState = state;
    TEAEUWorkContext ctx;
    IMainWindowServices* services = MainWindowServices();
    ctx.Online = services->IsHandShakeProtocol();
    if (ctx.Online && EAEUServices().CachedPath)
        ctx.CachedPath = EAEUServices().CachedPath();

    const QList<TBackboneInfo*> backbones = BackboneInfoManager->BackboneInfoList;
    std::vector<ThreadSplitXML*> workers;
    for (TBackboneInfo* b : backbones) {
        b->EAEUParsed = false;
        const QString path = GetEAEUCachePath(RootPath, b->BackboneUrl);
        if (path.isEmpty() && !ctx.Online) {
            LogError(QStringLiteral("TDmParse.FillBackboneInfoListEAEU() error message: no cache path for ")
                     + b->BackboneUrl);
            b->EAEUParsed = true;
            continue;
        }
        workers.push_back(new ThreadSplitXML(this, b, path, state, ctx));
    }
    for (ThreadSplitXML* w : workers) {
        if (!w->isRunning() && !w->isFinished()) {
            // Never started: nothing will mark its backbone.
            std::lock_guard<std::mutex> lock(state->ModelLock);
            w->FBackboneInfo->EAEUParsed = true;
        }
    }

    services->SetLoadingProgressMax(static_cast<int>(backbones.size()));
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    for (;;) {
        QThread::msleep(100);
        int marked = 0;
        QStringList messages;
        {
            std::lock_guard<std::mutex> lock(state->ModelLock);
            for (const TBackboneInfo* b : backbones)
                marked += b->EAEUParsed ? 1 : 0;
            messages.swap(state->Messages);
        }
        services->SetLoadingProgress(marked);
        for (const QString& m : messages)
            ShowPlainMessage(m);
        if (marked == backbones.size())
            break;
        if (clock.elapsed() > qint64(EAEUWaitLimitSeconds) * 1000) {
            timedOut = true;
            break;
        }
    }
    QStringList late;
    {
        std::lock_guard<std::mutex> lock(state->ModelLock);
        if (timedOut) {
            state->Abandoned = true;
            for (TBackboneInfo* b : backbones)
                if (!b->EAEUParsed)
                    late << b->BackboneUrl;
        }
    }
    for (ThreadSplitXML* w : workers) {
        if (w->Done.load(std::memory_order_acquire)) {
            delete w; // waits for the thread's last steps
        } else {
            // Still running after the bound: it changes nothing more and frees itself.
            QObject::connect(w, &QThread::finished, w, &QObject::deleteLater);
            if (w->isFinished())
                delete w;
        }
    }
    if (!late.isEmpty()) {
        const QString text = QStringLiteral("These EAEU dossiers were not read within %1 seconds and are left out:\n%2")
                                 .arg(EAEUWaitLimitSeconds)
                                 .arg(late.join(QLatin1Char('\n')));
        LogError(QStringLiteral("TDmParse.FillBackboneInfoListEAEU() error message: ") + text);
        ShowPlainMessage(text);
    }
    QStringList messages;
    QStringList broken;
    {
        std::lock_guard<std::mutex> lock(state->ModelLock);
        messages.swap(state->Messages);
        broken.swap(state->Broken);
    }
    for (const QString& m : messages)
        ShowPlainMessage(m);
    broken.sort();
    for (const QString& file : broken) {
        QStringList& list = services->BrokenSubmissionsInfoList();
        list.append(LangText(QStringLiteral("msg.open.xml.too.deep")) + QLatin1Char('\r') + file);
        list.append(QString());
    }

    // The same order whichever worker ended first: newest sequence first.
    A.SortSubmissions(stSequence);
    if (A.GetSubmissionCount() > 0)
        SubmissionInfo = A.GetSubmissionByIndex(0);
    SortEAEUAllLeafList(EAEUAllLeafList);

    const TSubmissionInfo* first = A.GetSubmissionByIndex(0);
    if (first && first->EAEUSubmInfo)
        A.Caption = first->EAEUSubmInfo->ApplicationId + QLatin1Char(' ') + first->EAEUSubmInfo->UnifiedCountryCode;
    else if (first)
        A.Caption = first->ApplicationNumber;
    if (A.Caption.trimmed().isEmpty())
        A.Caption = QFileInfo(QDir::cleanPath(RootPath)).fileName();
}
