// The handshake message read from a ".fyldo" file, then every URL built from it.
#include "fuzz_common.h"

#include "core/common/commoncontext.h"
#include "core/model/applicationinfo.h"
#include "core/online/documenturl.h"
#include "core/online/handshake.h"
#include "core/online/onlinecontext.h"

// Runs before the first input, so TMPDIR is already set when the static folder in
// LLVMFuzzerTestOneInput is created.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::InitProcess(argc, argv);
    return 0;
}

namespace {

// Results are discarded because only a crash or sanitizer report counts. A null callback is
// skipped.
void Use(const TFnCallback* fn)
{
    if (!fn)
        return;
    // One value per parameter, so three parameters get v0, v1 and v2. The empty list passed
    // afterwards covers a count that does not match.
    QStringList values;
    for (int i = 0; i < fn->CallbackParamList.Count(); ++i)
        values << QStringLiteral("v%1").arg(i);
    (void)fn->FormatCallbackFnURL(values);
    (void)fn->FormatCallbackFnURL(QStringList());
    (void)RedactURLForLog(fn->CallbackFnURL);
    (void)GetPathParam(fn->CallbackFnURL);
    (void)DecodedPathParam(fn->CallbackFnURL);
    (void)GetFileNameFromPathParam(fn->CallbackFnURL);
    bool ok = false;
    (void)DecodeURLText(fn->CallbackFnURL, &ok);
    (void)EncodeDocumentURL(fn->CallbackFnURL);
    (void)GetParenthesizedText(fn->CallbackFnURL);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made on the first input and kept for later ones. WriteFile truncates msg.fyldo, so a short
    // input keeps no tail of a longer one.
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/msg.fyldo");
    if (!fuzz::WriteFile(path, fuzz::Bytes(data, size)))
        return 0;
    TBackboneInfoManager bim;
    TApplicationInfo app;
    TProtocolType protocol = ptNone;
    bool fullText = false;
    QString fullTextUrl;
    // The global contexts borrow the addresses of these locals, so they must be reset before this
    // function returns.
    CommonContext().BackboneInfoManager = &bim;
    CommonContext().ApplicationInfo = &app;
    OnlineContext().HandshakeMsgProtocolType = &protocol;
    OnlineContext().SupportsFullTextSearch = &fullText;
    OnlineContext().FulltextSearchCallbackFnURL = &fullTextUrl;
    {
        // The inner scope destroys msg while the locals above still exist and the contexts still
        // point to them.
        THandshakeMsg msg;
        OnlineContext().HandshakeMsg = &msg;
        msg.ParseHandshakeMsg(path, true);
        Use(msg.FnGetToC);
        Use(msg.FnGetSTF);
        Use(msg.FnGetAppList);
        Use(msg.FnGetDocument);
        Use(msg.FnGetDocById);
        Use(msg.FnGetChoronology);
        Use(msg.FnGetFullTextSearch);
        Use(msg.FnKeepAlive);
        Use(msg.FnOvrixWebService);
        Use(msg.FnUserServlet);
        if (msg.FnGetFullTextSearch) {
            msg.FnGetFullTextSearch->SetParamsValue(QStringLiteral("term"));
            (void)msg.FnGetFullTextSearch->GetParamValueList();
        }
        QString url;
        FillCallbackURL(QStringList{QStringLiteral("a"), QStringLiteral("b")}, url);
        (void)GetDocumentURLForActiveTab(QStringLiteral("0000/m1/a.pdf"));
        // A second message over the first one.
        msg.ParseHandshakeMsg(path, true);
        // Cleared before the closing brace destroys msg, so its destructor runs with no global
        // pointer to it.
        OnlineContext().HandshakeMsg = nullptr;
    }
    // Fresh contexts drop the pointers to this call's locals, which would otherwise dangle into
    // the next input.
    CommonContext() = TCommonContext();
    OnlineContext() = TOnlineContext();
    return 0;
}
