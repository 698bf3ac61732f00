#pragma once

// The tree views' side of the tree exports (ITreeExportServices) and the
// section export of the table of contents.

#include "core/exports/treeexportservices.h"

#include <QString>
#include <QStringList>

#include <functional>

class TTocTreeHandlers;

// The sequence number is below the highest one (digits by value).
bool IsLowerSequence(const QString& sequence, const QString& maxSequence);

// Node texts of the listed tree (the table-of-contents handlers' for a tree
// without a text handler); the current view's
// lifecycle rule hides replaced and deleted leaves and "delete" leaves, and
// in jp the new documents of sequences before the highest one.
class TTocTreeExportServices : public TDefaultTreeExportServices
{
public:
    explicit TTocTreeExportServices(TTocTreeHandlers* handlers) : m_handlers(handlers) {}

    QString GetNodeText(TVirtualStringTree* tree, PVirtualNode node) override;
    void InvisibleNotCurrentNode(TVirtualStringTree* tree, PVirtualNode child) override;

private:
    TTocTreeHandlers* m_handlers;
};

// "Export Section": copies the visible leaves below node (nested older
// versions included; "delete" leaves and leaves without a file skipped) to
// destination + appFolderName + "/" + relativePath, keeping existing files.
// A target outside the destination folder is refused; refused and failed
// copies are added to problems. Returns the number of documents placed.
int SaveSectionFiles(const QString& destination, TVirtualStringTree* tree, PVirtualNode node,
                     const QString& appFolderName, bool online,
                     const std::function<bool(const QString& address, const QString& target)>& download,
                     QStringList& problems);
