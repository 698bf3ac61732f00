#pragma once

// The review client's one way to the service: the SOAP port for the service
// URL, the user servlet, and the conversion of every answer. It keeps the
// logged-in user and the service's user list for the run, and the time
// stamps of the indication queries.
//
// Failures: every operation that reads answers throws EReviewServiceError on
// a transport failure, a SOAP fault (a refusal included) and on an answer
// that is malformed, declares a document type or is too large; nothing of
// such an answer is applied. An empty answer, "<null/>" and an answer with
// another root are empty results. The writes SaveOrUpdateMyReviewStatusList,
// RemoveMyReviewSatusList and UpdateReviewStatusList return false instead;
// the other writes throw. Every failure is logged with the operation's line.
// UI thread only.

#include "core/base/objectlist.h"
#include "core/online/documenturl.h"
#include "review/annotationws.h"
#include "review/reviewerror.h"
#include "review/servicexml.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TNoteIndication : public TObject
{
public:
    std::unique_ptr<TAnnotatedObject> AnnotatedObject = std::make_unique<TAnnotatedObject>();
    QString count;
    QString openNoteCount;
    QString myOpenNoteCount;
    QString author;
};

class TTaskIndication : public TObject
{
public:
    std::unique_ptr<TAnnotatedObject> AnnotatedObject = std::make_unique<TAnnotatedObject>();
    QString count;
    QString openTaskCount;
    QString myOpenTaskCount;
    QString createdBy;
    QString assignedTo;
};

class TReviewStatusIndication : public TObject
{
public:
    std::unique_ptr<TAnnotatedObject> AnnotatedObject = std::make_unique<TAnnotatedObject>();
    QString status;
    QString userName;
};

class TOvrixInterface
{
public:
    TOvrixInterface();
    ~TOvrixInterface();
    TOvrixInterface(const TOvrixInterface&) = delete;
    TOvrixInterface& operator=(const TOvrixInterface&) = delete;

    // The facade whose logged-in user the service documents name (the last one made).
    static TOvrixInterface* Current();

    // ---- set-up and login
    // Stores the URL and makes the proxy for it (the local default endpoint when empty).
    bool SetServiceURL(const QString& StrUrl);
    QString ServiceURL() const { return ServiceUrl; }
    QString DoTest();
    QString GetAnnoFlagConst();
    // The SOAP login (a proxy of its own); none for an unknown user.
    std::unique_ptr<TUser> VerfiyLogin(const QString& OvrixServiceURL, const QString& userName,
                                       const QString& password);
    // The servlet login; none for an unknown user or a name with a control character.
    std::unique_ptr<TUser> VerfiyLogin(const QString& OvrixServiceURL, const QString& userName);

    // ---- the logged-in user and the service's users, owned here
    TUser* GlobalUser() const { return m_globalUser.get(); }
    void SetGlobalUser(std::unique_ptr<TUser> user) { m_globalUser = std::move(user); }
    // Null until a login stored a list.
    const TObjectList<TUserNameItem>* UserNameItems() const { return m_userNameItems.get(); }
    void SetUserNameItems(TObjectList<TUserNameItem> items)
    {
        m_userNameItems = std::make_unique<TObjectList<TUserNameItem>>(std::move(items));
    }

    // ---- users
    TObjectList<TUserNameItem> GetAllUserNames();
    TObjectList<TUserNameItem> GetAllUserNames(const QString& UserServiceServlet);
    TObjectList<TUserNameItem> GetAllReviewTaskUserNames();
    TObjectList<TUserNameItem> GetAllReviewTaskUserNames(const QString& UserServiceServlet);
    TObjectList<TUserNameItem> GetCommonUserNames(const QString& XML);

    // ---- notes and tasks
    TObjectList<TNote> GetAllNotes(const TAnnotatedObject* AnnotatedObject);
    // The saved note's id.
    QString SaveNote(const TNote* ANote);
    void DeleteNote(const TNote* ANote);
    TObjectList<TTask> GetAllTasks(const TAnnotatedObject* AnnotatedObject);
    void SaveTask(const TTask* ATask);
    void DeleteTask(const TTask* ATask);
    QStringList GetAllTaskCategories();
    QStringList GetAllTaskStatuses();

    // ---- review statuses
    QStringList GetAllReviewStatus();
    std::unique_ptr<TReviewStatus> GetReviewStatus(const TAnnotatedObject* AnnotatedObject);
    void SaveReviewStatus(const TReviewStatus* ReviewStatus);
    bool UpdateReviewStatusList(const QList<TReviewStatus*>& ReviewStatusList);

    // ---- document list
    // The list is replaced only when the answer reads.
    void GetMyReviewStatusList(TObjectList<TMyReviewStatus>& List, const QString& userName);
    bool SaveOrUpdateMyReviewStatusList(const QList<TMyReviewStatus*>& MyReviewStatusList);
    bool RemoveMyReviewSatusList(const QList<TMyReviewStatus*>& MyReviewStatusList);

    // ---- indications of a whole application (or one sequence)
    TObjectList<TNoteIndication> GetNoteIndications(const QString& eCTDRegion, const QString& eCTDPath,
                                                    const QString& eCTDNum, const QString& eCTDSeqNum,
                                                    bool withTimeStamp);
    TObjectList<TTaskIndication> GetTaskIndications(const QString& eCTDRegion, const QString& eCTDPath,
                                                    const QString& eCTDNum, const QString& eCTDSeqNum,
                                                    bool withTimeStamp);
    TObjectList<TReviewStatusIndication> GetReviewStatusIndications(const QString& eCTDRegion,
                                                                    const QString& eCTDPath, const QString& eCTDNum,
                                                                    const QString& eCTDSeqNum, bool withTimeStamp);
    // The same records handed to `batch` a part at a time, in answer order, once the whole
    // answer has read (a large one is never held as records all at once); none on a failure.
    void GetNoteIndications(const QString& eCTDRegion, const QString& eCTDPath, const QString& eCTDNum,
                            const QString& eCTDSeqNum, bool withTimeStamp,
                            const std::function<void(const TObjectList<TNoteIndication>&)>& batch);
    void GetTaskIndications(const QString& eCTDRegion, const QString& eCTDPath, const QString& eCTDNum,
                            const QString& eCTDSeqNum, bool withTimeStamp,
                            const std::function<void(const TObjectList<TTaskIndication>&)>& batch);
    void GetReviewStatusIndications(const QString& eCTDRegion, const QString& eCTDPath, const QString& eCTDNum,
                                    const QString& eCTDSeqNum, bool withTimeStamp,
                                    const std::function<void(const TObjectList<TReviewStatusIndication>&)>& batch);
    static QString GetAppAnnoXMLString(const QString& eCTDRegion, const QString& eCTDPath, const QString& eCTDNum,
                                       const QString& eCTDSeqNum);
    QString NoteTimeStamp() const { return m_noteTimeStamp; }
    QString TaskTimeStamp() const { return m_taskTimeStamp; }
    QString ReviewStatusTimeStamp() const { return m_reviewStatusTimeStamp; }

    // ---- the servlet's requests
    // RFC 3986 unreserved characters kept, everything else UTF-8 "%XX".
    static QString EncodeServletText(const QString& text);
    // Empty when the name holds a control character.
    static QString ServletLoginURL(const QString& servlet, const QString& userName);
    // The list request with every "%" of the whole URL written "%25".
    static QString ServletListURL(const QString& servlet, const QString& request);

private:
    IAnnotationWS& port();
    template <class B>
    void readNoteIndications(const QString& eCTDRegion, const QString& eCTDPath, const QString& eCTDNum,
                             const QString& eCTDSeqNum, bool withTimeStamp, B batch);
    template <class B>
    void readTaskIndications(const QString& eCTDRegion, const QString& eCTDPath, const QString& eCTDNum,
                             const QString& eCTDSeqNum, bool withTimeStamp, B batch);
    template <class B>
    void readReviewStatusIndications(const QString& eCTDRegion, const QString& eCTDPath, const QString& eCTDNum,
                                     const QString& eCTDSeqNum, bool withTimeStamp, B batch);
    TObjectList<TUserNameItem> servletUserNames(const QString& servlet, const QString& request);

    QString ServiceUrl;
    std::unique_ptr<IAnnotationWS> InterAnno;
    QString m_noteTimeStamp;
    QString m_taskTimeStamp;
    QString m_reviewStatusTimeStamp;
    std::unique_ptr<TUser> m_globalUser;
    std::unique_ptr<TObjectList<TUserNameItem>> m_userNameItems;
};
