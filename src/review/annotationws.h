#pragma once

// The review service's SOAP port: SOAP 1.1, RPC style with literal parts, one
// service namespace (TReviewSettings), an empty SOAPAction. A request's body
// holds one element named after the operation in the service namespace, with
// one unqualified child per parameter holding its escaped text; the result is
// the text of the single child of the response element. Sent with
// HttpPostXml (TLS, CA and time-outs of THttpSettings). Every transport
// failure, HTTP error, SOAP fault and malformed, refused or oversized answer
// throws EReviewServiceError with its message.

#include "review/reviewerror.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class IAnnotationWS
{
public:
    explicit IAnnotationWS(const QString& endpointURL);
    virtual ~IAnnotationWS() = default;

    // Where the calls go.
    QString URL;
    // Set instead of URL when the proxy was made for the service description.
    QString WSDLLocation;
    QString Service;
    QString Port;

    using TParams = QList<QPair<QString, QString>>;
    // One call: the operation's element with its parameters in order; the result text.
    QString Invoke(const QString& operation, const TParams& params);
    // The same, the result as the UTF-8 bytes of its text.
    QByteArray InvokeUtf8(const QString& operation, const TParams& params);

    // The operations the client calls, in the port's declared order.
    int deleteMyReviewSatusListWS(const QString& strReviewStatusList);
    QString getMyReviewStatusListWS(const QString& strUserName);
    QByteArray getMyReviewStatusListUtf8(const QString& strUserName);
    QString getAllTaskStatusesWS();
    QString getAllReviewTaskUsersWS();
    int saveOrUpdateMyReviewStatusListWS(const QString& strReviewStatusList);
    void deleteTaskWS(const QString& strTaskXML);
    QString getNoteIndicationWS(const QString& strAnnoObjectXml, const QString& lastModifiedTime,
                                const QString& userName);
    int saveNoteWS(const QString& strNoteXML);
    void deleteNoteWS(const QString& strNoteXML);
    QString getAllTaskCategoryWS();
    QString loginWS(const QString& strUserName, const QString& strPassword);
    QString getAllUsersWS();
    void updateReviewStatusWS(const QString& strReviewStatusXml);
    void saveTaskWS(const QString& strTaskXML);
    QString getTaskByQueryWS(const QString& strObjAnnOnXML, const QString& userName);
    QString test();
    void updateReviewStatusListWS(const QString& strReviewStatusXml);
    QString getTaskIndicationWS(const QString& strAnnoObjectXml, const QString& lastModifiedTime,
                                const QString& userName);
    QString getAnnoFlagWS();
    QString getNotesByQueryWS(const QString& strObjAnnOnXML, const QString& userName);
    QString getSingleReviewStatus(const QString& strObjAnnOnXML);
    QString getReviewStatusIndicationWS(const QString& strAnnoObjectXml, const QString& lastModifiedTime);

    // The indication answers run to tens of megabytes: the same operations, their texts as UTF-8.
    QByteArray getNoteIndicationUtf8(const QString& strAnnoObjectXml, const QString& lastModifiedTime,
                                     const QString& userName);
    QByteArray getTaskIndicationUtf8(const QString& strAnnoObjectXml, const QString& lastModifiedTime,
                                     const QString& userName);
    QByteArray getReviewStatusIndicationUtf8(const QString& strAnnoObjectXml, const QString& lastModifiedTime);

private:
    int invokeInteger(const QString& operation, const TParams& params);
};

// The local default endpoint of the port.
inline constexpr const char* kDefaultAnnotationWSURL = "http://127.0.0.1:8888/Ovrix/AnnotationWS";

// A proxy for the address (the local default endpoint when empty); with
// useWSDL the address (the default's "?wsdl" form when empty) is the service
// description's location, with service "AnnotationWSImplService" and port
// "AnnotationWSImplPort", and calls go to it without its "?wsdl".
std::unique_ptr<IAnnotationWS> GetAnnotationWS(bool useWSDL = false, const QString& addr = QString());

// The envelope of one request, as sent.
QByteArray BuildSoapRequest(const QString& serviceNamespace, const QString& operation,
                            const IAnnotationWS::TParams& params);

struct THttpResult;
// The cause of a failed transfer (no answer, or an error status).
TReviewFailureCause ReviewTransportCause(const THttpResult& outcome);
// Told after each request of the review client (on the requesting thread): whether the
// service answered at all, and why not.
using TReviewReachabilityHook = std::function<void(bool answered, const QString& why)>;
void SetReviewReachabilityHook(TReviewReachabilityHook hook);
void ReportReviewReachability(const THttpResult& outcome);
