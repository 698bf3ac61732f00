#pragma once

// A read of an XML text that builds no tree, under the same parse policy and
// with the same results as TXmlDocument::LoadFromBytes: a recovering parse,
// entity declarations dropped, names as written ("p:name"), the same depth
// limit. Readers that need a few values of a large file (or of many small
// ones) use it instead of a whole document.
//
// An element's text, when asked for, is what TXmlNode::Text gives on the
// loaded document: its descendant texts in order, each text trimmed of
// blanks on its own and blank ones left out, CDATA sections as they stand,
// entity references as nothing.

#include <QByteArray>
#include <QString>

#include <vector>

// The attributes of one element as the parser handed them on.
class TXmlStreamAttributes
{
public:
    // The value of the first attribute of that written name; `present`, when
    // given, tells whether there is one.
    QString Value(const char* name, bool* present = nullptr) const;
    bool Has(const char* name) const;

private:
    friend struct TXmlStreamRun;
    const unsigned char** m_attributes = nullptr;
    int m_count = 0;
};

class TXmlStreamHandler
{
public:
    virtual ~TXmlStreamHandler() = default;
    // An element starts; the root is at depth 1. `name` is the written name
    // (UTF-8). True asks for the element's text in End.
    virtual bool Start(int depth, const char* name, const TXmlStreamAttributes& attributes) = 0;
    // The element ends; `text` is its text when Start asked for it, else empty.
    virtual void End(int depth, const char* name, const QString& text) = 0;
};

struct TXmlStreamResult
{
    bool HasRoot = false;    // a root element was read (the document loads)
    bool WellFormed = false; // the recovering parse met no error
    bool TooDeep = false;    // beyond the depth limit: nothing counts then
    int RootChildCount = 0;  // the root's child nodes as the loaded document holds them
    // True when the document would load.
    bool Loaded() const { return HasRoot && !TooDeep; }
};

// Reads `bytes` (of the file `fileName`, for relative references) into
// `handler`. Nothing is logged (any thread may read); a caller that reports
// a document beyond the depth limit logs it with LogXmlTooDeep.
TXmlStreamResult ReadXmlStream(const QByteArray& bytes, const QString& fileName, TXmlStreamHandler& handler);

// The same read straight from the file; `opened`, when given, tells whether
// it could be opened (nothing is read when not).
TXmlStreamResult ReadXmlStreamFile(const QString& fileName, TXmlStreamHandler& handler, bool* opened = nullptr);

// The WARN line of LoadFromBytes for a file beyond the depth limit.
void LogXmlTooDeep(const QString& fileName);
