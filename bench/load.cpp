#include "load.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <sys/resource.h>

namespace bench {

double PeakRssMb()
{
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KB on Linux
}

LoadBench::LoadBench(LoadOptions options) : m_options(std::move(options)) {}

LoadBench::~LoadBench()
{
    for (void* p : m_docs)
        xmlFreeDoc(static_cast<xmlDocPtr>(p));
}

std::vector<StepReport> LoadBench::Run()
{
    const std::vector<Step> steps = {
        {"scan", [this] { return Scan(); }},
        {"parse", [this] { return Parse(); }},
        {"read", [this] { return ReadSequences(); }},
        {"merge", [this] { return Merge(); }},
        {"lifecycle", [this] { return Lifecycle(); }},
        {"views", [this] { return Views(); }},
    };
    std::vector<StepReport> reports;
    for (const Step& step : steps) {
        StepReport r;
        r.name = QString::fromLatin1(step.name);
        QElapsedTimer timer;
        timer.start();
        r.status = step.run();
        r.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        r.rssMb = PeakRssMb();
        r.error = error;
        if (r.name == "parse" && r.status == StepStatus::Done) {
            floorMs = r.ms;
            CountAndFreeParsed(); // outside the step's time
        }
        reports.push_back(r);
        if (r.status == StepStatus::Failed)
            break;
    }
    CountAndFreeParsed();
    return reports;
}

StepStatus LoadBench::Scan()
{
    const QDir root(m_options.dir);
    if (!root.exists()) {
        error = "no such folder: " + m_options.dir;
        return StepStatus::Failed;
    }
    static const QRegularExpression fourDigits("^\\d{4}$");
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!fourDigits.match(name).hasMatch())
            continue;
        const QString seq = root.filePath(name);
        if (!QFileInfo::exists(seq + "/index.xml"))
            continue;
        sequences.append(seq);
        xmlFiles.append(seq + "/index.xml");
        const QDir m1(seq + "/m1");
        for (const QString& region : m1.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString regional = m1.filePath(region) + "/" + region + "-regional.xml";
            if (QFileInfo::exists(regional))
                xmlFiles.append(regional);
        }
    }
    if (sequences.isEmpty()) {
        error = "no sequence folder with an index.xml in " + m_options.dir;
        return StepStatus::Failed;
    }
    return StepStatus::Done;
}

StepStatus LoadBench::Parse()
{
    m_docs.reserve(static_cast<size_t>(xmlFiles.size()));
    for (const QString& path : xmlFiles) {
        xmlDocPtr doc = xmlReadFile(QFile::encodeName(path).constData(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc)
            ++parseErrors;
        else
            m_docs.push_back(doc);
    }
    return StepStatus::Done;
}

// The real load through the parser lands here: scan and read every sequence with
// TDmParse, honouring m_options.noCache.
StepStatus LoadBench::ReadSequences()
{
    return StepStatus::NotAvailable;
}

StepStatus LoadBench::Merge()
{
    return StepStatus::NotAvailable;
}

StepStatus LoadBench::Lifecycle()
{
    return StepStatus::NotAvailable;
}

StepStatus LoadBench::Views()
{
    return StepStatus::NotAvailable;
}

namespace {

void CountLeaves(xmlNodePtr node, int& leaves, std::array<int, 4>& ops)
{
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(n->name, BAD_CAST "leaf") == 0) {
            ++leaves;
            xmlChar* op = xmlGetProp(n, BAD_CAST "operation");
            Operation o;
            if (op && ParseOperation(QString::fromUtf8(reinterpret_cast<const char*>(op)), o))
                ++ops[static_cast<int>(o)];
            xmlFree(op);
            continue;
        }
        CountLeaves(n->children, leaves, ops);
    }
}

} // namespace

void LoadBench::CountAndFreeParsed()
{
    for (void* p : m_docs) {
        xmlDocPtr doc = static_cast<xmlDocPtr>(p);
        CountLeaves(xmlDocGetRootElement(doc), leaves, operationCounts);
        xmlFreeDoc(doc);
    }
    m_docs.clear();
}

bool OperationsMatch(const LoadBench& load, const Expected& expected)
{
    return load.leaves == static_cast<int>(expected.leaves.size()) && load.operationCounts == expected.operationCounts;
}

} // namespace bench
