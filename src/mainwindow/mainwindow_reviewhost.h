#pragma once

// The main window as the review client's host.

#include "review/ovrixglobal.h"

#include <functional>

class TFrmMain;

class TMainReviewHost : public IReviewHost
{
public:
    explicit TMainReviewHost(TFrmMain& frm);
    TDmParse* ReviewParser() const override;
    QString ShowClosedIndication() const override;
    void SetUserHasPrivilege(bool value) override;
    void SetReviewStatusList(const QStringList& list) override;
    void SetOVRIXMenuOptionsVisible(bool visible) override;
    void ShowConnectionWarning() override;
    void ShowStatusText(const QString& text) override;
    void HideReviewControl(const QString& name, bool notesWindow) override;
    void DisableReviewControl(const QString& name, bool notesWindow) override;
    bool HasNotesTasksWindow() const override;
    void SetNotesTasksActivePage(const QString& page) override;
    TVirtualStringTree* SequenceTree() const override;
    TVirtualStringTree* NeeSTree() const override;
    void OvrixUpdated() override;
    void ReviewStateChanged() override;

private:
    TFrmMain& m_frm;
};

// Installs the host and binds the trees' review hooks and node clean-up.
void BindReviewSession(TFrmMain& frm, TMainReviewHost& host);
// Adds a handler to the tree's OnFreeNode after the one already set.
void ChainReviewFreeNode(TVirtualStringTree* tree, std::function<void(TVirtualStringTree*, PVirtualNode)> handler);
