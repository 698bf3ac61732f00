#pragma once

// The handshake message of the online mode: the portal's functions, each with
// a URL template and its parameters, read from a portal URL or a ".fyldo" file.
//
// Reading also sets the open application's online fields: those of
// TBackboneInfoManager and TApplicationInfo through CommonContext(), the
// parser's through OnlineContext() (see onlinecontext.h).
//
// "application-number" values name cache folders: a value that is not a safe
// relative name (see IsSafeCacheName in cacheconfig.h) leaves
// ToCZipFileName / STFZipFileName empty.

#include "core/base/stringlist.h"
#include "core/base/tobject.h"
#include "core/model/defineunit.h"
#include "core/xml/xmldom.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TFnCallback : public TObject
{
public:
    TFnCallback();
    ~TFnCallback() override;

    QString CallbackEncoding;
    TProtocolType ProtocolType = ptExcel;
    QString CallbackFnURL;
    TStringList CallbackParamList; // parameter names in template order

    // Reads the "fn" element (a null node does nothing); overrides read their parameters after.
    virtual void ReadXMLNode(const TXmlNode& aXMLNode);
    // The template with placeholder i replaced by name i "=" value i; the
    // template unchanged unless the counts are equal and not zero.
    QString FormatCallbackFnURL(const QStringList& ParamValueList) const;
    QString FormatCallbackFnURL(const TStringList& ParamValueList) const;

    TXmlNode XMLNode() const { return _aXMLNode; }

protected:
    void ReadCallbackEncoding();
    void ReadProtocolType();
    void ReadCallbackFnURL();
    void ReadCallbackParams();

    TXmlNode _aXMLNode;
};

class TFnGetToC : public TFnCallback
{
public:
    void ReadXMLNode(const TXmlNode& aXMLNode) override;
    QString ToCVersion;
    QString ToCType;
    QString ToCZipFileName; // "APP1\0003" for "APP1;0003;"

protected:
    void ReadParameters();
};

class TFnGetSTF : public TFnCallback
{
public:
    void ReadXMLNode(const TXmlNode& aXMLNode) override;
    QString STFVersion;
    QString STFType;
    QString STFZipFileName; // "APP1\0003\" for "APP1;0003;"

protected:
    void ReadParameters();
};

// The interval of the keep-alive request when the message names none (ms).
inline constexpr int DefaultKeepAliveTimeout = 300000;

class TFnKeepAlive : public TFnCallback
{
public:
    void ReadXMLNode(const TXmlNode& aXMLNode) override;
    // Milliseconds as the message gives them: 0 when it gives none,
    // DefaultKeepAliveTimeout for a text that is not a whole number or whose
    // milliseconds do not fit. The timer takes the default for 0 or less.
    int Timeout = 0;

protected:
    void ReadParameters();
};

class TFnOVRIXWebService : public TFnCallback
{
public:
    void ReadXMLNode(const TXmlNode& aXMLNode) override;
    QString WebServiceURL;
    QString eCTDPath;

protected:
    void ReadParameters();
};

class TFnUserServlet : public TFnCallback
{
public:
    void ReadXMLNode(const TXmlNode& aXMLNode) override;
    QString UserServletURL;
    QString CurrentUserName;

protected:
    void ReadParameters();
};

// The functions with a value list of their own (filled only for the full-text search).
#define CORVANE_FN_WITH_VALUES(Name)                                                     \
    class Name : public TFnCallback                                                      \
    {                                                                                    \
    private:                                                                             \
        std::unique_ptr<TStringList> ParamValueList = std::make_unique<TStringList>();   \
    };
CORVANE_FN_WITH_VALUES(TFnGetAppList)
CORVANE_FN_WITH_VALUES(TFnGetDocument)
CORVANE_FN_WITH_VALUES(TFnGetDocById)
CORVANE_FN_WITH_VALUES(TFnGetChronologyByApp)
#undef CORVANE_FN_WITH_VALUES

class TFnGetFullTextSearch : public TFnCallback
{
public:
    // Empties the list and appends the one value.
    void SetParamsValue(const QString& aParamValue);
    // Still owned by the object.
    TStringList* GetParamValueList() const { return ParamValueList.get(); }

private:
    std::unique_ptr<TStringList> ParamValueList = std::make_unique<TStringList>();
};

class THandshakeMsg : public TObject
{
public:
    THandshakeMsg();
    ~THandshakeMsg() override;

    bool HasHandshakeMsg = false;
    QString HandshakeMsgXMLFileName;
    // Owned by the message (null when the message has no such function).
    TFnGetToC* FnGetToC = nullptr;
    TFnGetSTF* FnGetSTF = nullptr;
    TFnGetAppList* FnGetAppList = nullptr;
    TFnGetDocument* FnGetDocument = nullptr;
    TFnGetDocById* FnGetDocById = nullptr;
    TFnGetChronologyByApp* FnGetChoronology = nullptr;
    TFnGetFullTextSearch* FnGetFullTextSearch = nullptr;
    TFnKeepAlive* FnKeepAlive = nullptr;
    TFnOVRIXWebService* FnOvrixWebService = nullptr;
    TFnUserServlet* FnUserServlet = nullptr;

    // Reads the message from a portal URL (posted, isLocalFile false) or a file.
    void ParseHandshakeMsg(const QString& aHandshakeMsgXML, bool isLocalFile);
    // Why the last reading failed ("HTTP status 500", "connection refused" ...); empty after a success.
    QString ReadError;

private:
    void readDocument(TXmlDocument& doc);
    void applySettings();
    void freeFunctions();

    // Keep the "fn" elements the callback objects refer to.
    std::vector<std::unique_ptr<TXmlDocument>> m_docs;
};

// The portal's answer to a full-text search.
class TFullTextSearchResult : public TObject
{
public:
    TFullTextSearchResult();
    ~TFullTextSearchResult() override;

    QString ResultXML;
    TStringList* FileNameList; // owned

    void ClearFileNameList();
    // One path ("/" as "\") per child element of the answer's root.
    void FromXML();
    QString GetRelativeFileName(const QString& OriginFileName) const;
};
