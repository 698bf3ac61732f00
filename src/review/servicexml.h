#pragma once

// The objects that cross the review service, each as the XML document the
// service speaks. Writers build the text in a fixed element order without
// line breaks; every value is escaped: texts outside CDATA with "&amp;",
// "&lt;" and "&gt;", texts inside CDATA with any "]]>" split across two
// sections. Readers take one strictly parsed document (or an element of one,
// in place) and never raise: a text that does not parse is logged
// "Error message: " and changes nothing.

#include "core/base/objectlist.h"
#include "core/base/tobject.h"
#include "core/model/defineunit.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>

struct _xmlNode;

// "<![CDATA[" + text + "]]>", with every "]]>" of the text split so that it
// reads back as written; a text that is one whole CDATA section already is
// returned unchanged.
QString WrapCData(const QString& text);
// "&amp;" "&lt;" "&gt;" "&apos;" "&quot;" replaced, in this order, in a text
// the parser has already decoded.
QString UnescapeXmlEntities(const QString& text);
// "&", "<" and ">" as entities: a text written outside CDATA.
QString EscapeXmlText(const QString& text);
// Decodes one of the five predefined entities at p (which points at "&")
// into *w, advancing both; false, with nothing moved, for anything else.
inline bool DecodePredefinedEntity(const char*& p, const char* end, char*& w)
{
    static constexpr struct
    {
        const char* name;
        int size;
        char c;
    } kEntities[] = {{"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
    for (const auto& e : kEntities)
        if (end - p >= e.size && std::memcmp(p, e.name, size_t(e.size)) == 0) {
            *w++ = e.c;
            p += e.size;
            return true;
        }
    return false;
}

// The name of the logged-in review user; empty when nobody is logged in.
QString ReviewLoggedInUserName();

// ---------------------------------------------------------------- reading helpers

// The element's name as written ("note", "ns:note"); empty for a null node.
QString ReviewNodeName(const _xmlNode* node);
// The element's character content, CDATA sections included.
QString ReviewNodeText(const _xmlNode* node);
// Whether ReviewNodeName(node) is `name`, without making the name.
bool ReviewNodeIs(const _xmlNode* node, const char* name);
// Whether the node is an element.
bool IsReviewElement(const _xmlNode* node);

// ---------------------------------------------------------------- objects

// Names one eCTD object to the service.
class TAnnotatedObject : public TObject
{
public:
    QString objectType;
    QString ectdNum;
    QString ectdSeqNum;
    QString sectionName;
    QString leafId;
    QString relativePath;
    QString pageNum;
    QString eCTDPath;
    QString ApplicationRegion;

    QString ToXML() const;
    // False when the text is not well-formed XML (logged); a foreign root reads nothing.
    bool FromXML(const QString& xml);
    // Reads an "annotatedObject" element in place; any other element reads nothing.
    void ReadElement(const _xmlNode* element);
    // Reads one child of an "annotatedObject" element from its name and character content.
    void ReadField(QLatin1String name, const QString& text);
    // The same object for the service (fields by object type); "OtherAnnotatedObject is null." for none.
    bool EqualTo(const TAnnotatedObject* other) const;
};

class TUserPrivilege : public TObject
{
public:
    QString reviewNote;
    QString createTask;
    QString reviewStatus;
    bool FromXML(const QString& xml);
    void ReadElement(const _xmlNode* element);
};

class TUserDisplay : public TObject
{
public:
    QString firstName;
    QString midName;
    QString lastName;
    bool FromXML(const QString& xml);
    void ReadElement(const _xmlNode* element);
};

// A user of the service. The password is kept in memory only.
class TUser : public TObject
{
public:
    TUser();
    ~TUser() override;
    QString id;
    QString userName;
    QString password;
    QString groupId;
    QString groupName;
    bool isAdminUser = false;
    bool isActive = false;
    bool isInlineUser = false;
    std::unique_ptr<TUserPrivilege> privilege;
    std::unique_ptr<TUserDisplay> displayName;
    QString domainUserName;
    QString domainName;
    bool usingAgent = false;

    bool FromXML(const QString& xml);
    void ReadElement(const _xmlNode* element);
};

class TTask : public TObject
{
public:
    TTask();
    ~TTask() override;
    QString id;
    std::unique_ptr<TAnnotatedObject> AnnotatedObject;
    QString taskCategory;
    QString jobDescription;
    QString assignedTo;
    QString dueDate;
    QString notification;
    QString status;
    QString createTime;
    QString createdBy;
    QString modifiedBy;
    QString isValid;
    QString isPublic = QStringLiteral("1");

    QString ToXML() const;
    bool FromXML(const QString& xml);
    void ReadElement(const _xmlNode* element);
};

class TReviewStatus : public TObject
{
public:
    TReviewStatus();
    ~TReviewStatus() override;
    QString id;
    QString status;
    std::unique_ptr<TAnnotatedObject> annotatedObject;
    QString username;

    // "username" is the logged-in user's name, never the object's own.
    QString ToXML() const;
    bool FromXML(const QString& xml);
    void ReadElement(const _xmlNode* element);
};

class TBaseContentFile : public TObject
{
public:
    TActionType actionType = atNone;
    QString longFileName;
    QString filename;
    QString itemIndex;
    bool FromXML(const QString& xml);
    void ReadElement(const _xmlNode* element);
};

// An attachment of a note as the service lists it.
class TContentFile : public TObject
{
public:
    TContentFile();
    ~TContentFile() override;
    QString id;
    QByteArray AttachedFile;
    std::unique_ptr<TBaseContentFile> baseContent;
    bool FromXML(const QString& xml);
    void ReadElement(const _xmlNode* element);
};

class TNote : public TObject
{
public:
    TNote();
    ~TNote() override;
    QString id;
    QString pid;
    std::unique_ptr<TAnnotatedObject> annotatedObject;
    QString comment;
    QString author;
    QString hasContent;
    TObjectList<TContentFile> contentFiles;
    QString createTime;
    QString isValid;
    QString isPublic = QStringLiteral("1");
    QString Status;
    bool hasAddedToTree = false;

    QString ToXML() const;
    bool FromXML(const QString& xml);
    void ReadElement(const _xmlNode* element);
};

// One entry of the user's document list.
class TMyReviewStatus : public TObject
{
public:
    TMyReviewStatus();
    ~TMyReviewStatus() override;
    QString id;
    std::unique_ptr<TReviewStatus> reviewStatus;
    QString userName;

    QString ToXML() const;
    bool FromXML(const QString& xml);
    void ReadElement(const _xmlNode* element);
};
