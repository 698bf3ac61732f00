#include "mainwindow/addsequence.h"

#include "core/model/applicationinfo.h"
#include "core/xml/xmldom.h"
#include "parsing/dmparse.h"

#include <QFileInfo>

namespace {

void AddEntry(QStringList& broken, const QString& text)
{
    broken.append(text);
    broken.append(QString());
}

QString LoadFailure(const TXmlDocument& doc)
{
    if (doc.TooDeep())
        return TDmParse::LangText(QStringLiteral("msg.open.xml.too.deep"));
    return QStringLiteral("The file is not well-formed XML.");
}

} // namespace

bool CheckBackboneFile(TDmParse& parser, TBackboneInfo* backbone, QStringList& broken)
{
    if (!backbone)
        return false;
    const QString index = backbone->BackboneUrl;
    if (!QFileInfo(index).isFile()) {
        AddEntry(broken, TDmParse::LangText(QStringLiteral("log.index.xml.not.exist")) + QLatin1Char('\r') + index);
        return false;
    }
    bool result = true;
    TXmlDocument doc;
    if (!doc.LoadFromFile(index) || !doc.WellFormed()) {
        AddEntry(broken, TDmParse::LangText(QStringLiteral("msg.open.index.xml.failed")) + QLatin1Char('\r') + index
                             + QStringLiteral(". ") + LoadFailure(doc));
        result = false;
    }
    QString regional;
    try {
        TSubmissionInfo probe;
        probe.BackboneInfo = backbone;
        regional = parser.getModule1FileName(doc.DocumentElement(), &probe);
    } catch (const std::exception&) {
        regional.clear();
    }
    if (regional.isEmpty())
        return result;
    if (QFileInfo(regional).isFile()) {
        TXmlDocument rdoc;
        if (!rdoc.LoadFromFile(regional) || !rdoc.WellFormed()) {
            AddEntry(broken, TDmParse::LangText(QStringLiteral("msg.open.regional.xml.failed")) + QLatin1Char('\r')
                                 + regional + QStringLiteral(". ") + LoadFailure(rdoc));
            return false;
        }
        return result;
    }
    AddEntry(broken, TDmParse::LangText(QStringLiteral("log.regional.xml.not.exist")) + QLatin1Char('\r') + regional);
    return false;
}

TAddedSequenceFit CompareAddedSequence(const TApplicationInfo& app, const TSubmissionInfo& added)
{
    for (int i = 0; i < app.GetSubmissionCount(); ++i) {
        const TSubmissionInfo* s = app.GetSubmissionByIndex(i);
        if (!s)
            continue;
        if (s->SequenceNumber == added.SequenceNumber)
            return asfDuplicate;
        if (s->Region.compare(added.Region, Qt::CaseInsensitive) != 0)
            return asfOtherRegion;
    }
    return asfFits;
}
