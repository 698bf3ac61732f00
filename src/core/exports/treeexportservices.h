#pragma once

// The tree-view routines the tree exports call. The tree views install their
// own implementation; until then TDefaultTreeExportServices walks the
// TVirtualStringTree itself and takes each node's text from a callback.

#include "core/model/defineunit.h"

#include <QString>
#include <QStringList>

#include <functional>

class TLeafInfo;

class ITreeExportServices
{
public:
    virtual ~ITreeExportServices() = default;

    // The text a node shows in the tree's first column.
    virtual QString GetNodeText(TVirtualStringTree* tree, PVirtualNode node) = 0;
    // The display text of a record; for a document node also its link (path,
    // or document address in the online mode) and the result true.
    virtual bool GetDisplayText(const TItemNodeInfo* info, QString& displayText, QString& linkText) = 0;
    // May hide the child before an export looks at it (the current view's
    // lifecycle rule).
    virtual void InvisibleNotCurrentNode(TVirtualStringTree* tree, PVirtualNode child) = 0;
    // Appends the export lines of every visible descendant of node, depth
    // first, the heading level starting at childLevel. exportType "html" or
    // any other (one text line per node).
    virtual void GetAllChildNodes(PVirtualNode node, TVirtualStringTree* tree, const QString& exportType,
                                  int childLevel, QStringList& report) = 0;
    // The same walk for an export with documents: each document is linked by
    // its relative path and placed under exportFolder (PlaceExportedDocument);
    // the documents that could not be placed are added to documentProblems.
    virtual void GetAllChildNodes(PVirtualNode node, TVirtualStringTree* tree, const QString& exportType,
                                  const QString& exportFolder, int childLevel, QStringList& report,
                                  QStringList& documentProblems) = 0;
    // The address the program opens a leaf's document from.
    virtual QString GetLeafDocumentURL(const TLeafInfo* leaf) = 0;
    // Downloads a document (online mode); false when it cannot.
    virtual bool DownloadDocument(const QString& address, const QString& targetFile) = 0;
};

// Adds the children a tree fills only on a node's first expansion, for the
// node and everything below it, so that an export lists every document; each
// node stays expanded or collapsed as it was.
void InitialiseExportBranch(TVirtualStringTree* tree, PVirtualNode node);

// The installed services; a process-wide TDefaultTreeExportServices until
// one is installed (and after it was removed).
ITreeExportServices* TreeExportServices();
// Installs services (not owned); nullptr goes back to the default.
void SetTreeExportServices(ITreeExportServices* services);

// The leaf a document node stands for: its record's leaf, or for a study
// leaf the leaf linked by its document content. Null for other nodes.
TLeafInfo* DocumentLeafOf(const TItemNodeInfo* info);

// A standing walk over the tree until the tree views provide theirs.
// Nodes are never hidden by it (the tree views own the current view's
// lifecycle rule), display texts come from the model, and no document is
// downloaded (there is no downloader in this layer).
class TDefaultTreeExportServices : public ITreeExportServices
{
public:
    // The first-column text; unset: the tree's own GetText of column 0.
    std::function<QString(TVirtualStringTree*, PVirtualNode)> NodeText;
    // Downloader for the online mode; unset: none.
    std::function<bool(const QString& address, const QString& targetFile)> Download;

    QString GetNodeText(TVirtualStringTree* tree, PVirtualNode node) override;
    bool GetDisplayText(const TItemNodeInfo* info, QString& displayText, QString& linkText) override;
    void InvisibleNotCurrentNode(TVirtualStringTree* tree, PVirtualNode child) override;
    void GetAllChildNodes(PVirtualNode node, TVirtualStringTree* tree, const QString& exportType, int childLevel,
                          QStringList& report) override;
    void GetAllChildNodes(PVirtualNode node, TVirtualStringTree* tree, const QString& exportType,
                          const QString& exportFolder, int childLevel, QStringList& report,
                          QStringList& documentProblems) override;
    QString GetLeafDocumentURL(const TLeafInfo* leaf) override;
    bool DownloadDocument(const QString& address, const QString& targetFile) override;

private:
    void walk(PVirtualNode node, TVirtualStringTree* tree, bool html, const QString* exportFolder, int level,
              QStringList& report, QStringList* problems);
};

// The address without its ";jsessionid=..." part: up to "?paramString=" when
// that follows and the parts before and from it are not blank, else up to a
// following "?" or "#" (or the end).
QString RemoveSessionId(const QString& address);
