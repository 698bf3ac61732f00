/*
 * Holds the state words with built-in defaults and replaces them from an XML text, matching the
 * root's children against a table of member pointers. A word the text does not supply keeps its
 * current value, not its default, so what a second call leaves out stays as the first one set it.
 */
#include "core/ovrix/ovrixconst.h"

#include "core/base/log.h"
#include "core/xml/xmldom.h"

#include <exception>

TOvrixConst::TOvrixConst()
    : NoteCloseValue(QStringLiteral("Closed")),
      NoteOpenValue(QStringLiteral("Open")),
      TaskCloseValue(QStringLiteral("Closed")),
      ReviewRtatusNotReviewed(QStringLiteral("Not Reviewed")),
      ReviewRtatusNeedAttention(QStringLiteral("Need Attention")),
      ReviewRtatusQCPass(QStringLiteral("Q.C. Pass")),
      RegulatoryApproved(QStringLiteral("Approved"))
{
}

TOvrixConst::~TOvrixConst() = default;

void TOvrixConst::SetAllValueFromOvrix(const QString& XMLString)
{
    // Each row ties an element name to the field it fills, so a further constant needs a row here
    // and a default in the constructor.
    const struct
    {
        const char* element;
        QString TOvrixConst::*field;
    } fields[] = {
        {"note_close", &TOvrixConst::NoteCloseValue},
        {"note_open", &TOvrixConst::NoteOpenValue},
        {"task_close", &TOvrixConst::TaskCloseValue},
        {"review_status_not_reviewed", &TOvrixConst::ReviewRtatusNotReviewed},
        {"review_status_need_attention", &TOvrixConst::ReviewRtatusNeedAttention},
        {"review_status_qc_pass", &TOvrixConst::ReviewRtatusQCPass},
        {"review_status_approved", &TOvrixConst::RegulatoryApproved},
    };

    // Fields are assigned while the children are read, so an exception midway is logged and the
    // words taken before it stay in force.
    try {
        if (XMLString.isEmpty())
            return;
        TXmlDocument doc;
        if (!doc.LoadFromText(XMLString))
            return;
        const TXmlNode root = doc.DocumentElement();
        if (root.IsNull())
            return;
        for (const TXmlNode& child : root.ChildElements()) {
            const QString name = child.NodeName();
            for (const auto& f : fields) {
                if (name == QLatin1String(f.element)) {
                    // An empty word keeps the one before: an empty "not reviewed"
                    // word would blank every node's status.
                    const QString value = child.Text();
                    if (!value.isEmpty())
                        this->*(f.field) = value;
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Error message: ") + QString::fromUtf8(e.what()));
    }
}
