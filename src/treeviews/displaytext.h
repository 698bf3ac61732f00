#pragma once

// `TFrmMain.GetDisplayText`: the plain caption of any tree-node record,
// independent of the tree that shows it, and for document-like nodes the link
// string (the document's file path, or its server address in the online
// mode). The trees' own text handlers add marks that this caption leaves out.

#include "core/model/defineunit.h"
#include "treeviews/tocexports.h"

#include <QString>

class IMainWindowServices;
class TDmParse;

// displayText receives the caption; linkString receives the link where the
// node has one and is left unchanged otherwise. True for a record with a
// fixed text (NotLeafInfo), a document leaf, a study document leaf with a
// linked document, a physical folder and a physical file; false otherwise.
// A record without the model object its case needs, or an index outside its
// list, yields the text of "ectd.ectd" and false.
// services null: MainWindowServices(); parser null: DmParse.
bool GetDisplayText(const TItemNodeInfo* ItemNodeInfo, QString& DisplayText, QString& LinkString,
                    IMainWindowServices* services = nullptr, const TDmParse* parser = nullptr);

// The export services of the table of contents with the display text above.
class TDisplayTextExportServices : public TTocTreeExportServices
{
public:
    TDisplayTextExportServices(TTocTreeHandlers* handlers, IMainWindowServices* services, const TDmParse* parser)
        : TTocTreeExportServices(handlers), m_services(services), m_parser(parser)
    {
    }
    bool GetDisplayText(const TItemNodeInfo* info, QString& displayText, QString& linkText) override;

private:
    IMainWindowServices* m_services;
    const TDmParse* m_parser;
};
