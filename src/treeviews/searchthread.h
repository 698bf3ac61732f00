#pragma once

// The search worker `TSearchThread`. It asks the portal's full-text function
// (in the worker, without touching a control), then hands the walk over the
// tree to the UI thread one batch of nodes at a time (blocking queued calls),
// polling its stop flag between nodes. Every change of a control goes through
// the sink, in the UI thread.

#include "core/model/defineunit.h"
#include "treeviews/searchengine.h"

#include <QString>
#include <QThread>

#include <atomic>

class QObject;
class TFullTextSearchResult;
class TVirtualStringTree;

// What the search shows; every call runs in the UI thread.
class ISearchSink
{
public:
    virtual ~ISearchSink() = default;
    // The walk begins: captions, list emptied, focused node remembered, "running".
    virtual void SearchStarted(bool study) = 0;
    // One listed node of tree.
    virtual void AddHit(TVirtualStringTree* tree, PVirtualNode node, bool study) = 0;
    // The walk ended: completion texts and counts.
    virtual void SearchCompleted(bool study) = 0;
    // After the completion wait: controls back, status cleared.
    virtual void SearchCompletedEnd(bool study) = 0;
    // The stop request was seen: rows kept, controls back, "stopped".
    virtual void SearchStopped(bool study) = 0;
    // After the stop wait: status cleared.
    virtual void SearchStoppedEnd(bool study) = 0;
    // The worker is about to end: the searching indication goes.
    virtual void SearchFinished() = 0;
};

// Fetches the portal's answer into result (emptied first); on any failure the
// result stays empty and "Error occured when Getting FullText-Search Result: "
// with the reason is logged. The file names are the result's FileNameList.
void FetchFullTextSearchResult(const QString& url, TFullTextSearchResult& result);

class TSearchThread : public QThread
{
public:
    TSearchThread();
    ~TSearchThread() override;

    // ---- set before the start (UI thread)
    bool SearcheRepOrDel = true;
    TVirtualStringTree* myVSTeCTD = nullptr;
    TVirtualStringTree* myVSTSequence = nullptr;
    TVirtualStringTree* myVSTSTF = nullptr; // the study outline tree of a study search
    bool isFullTextSearch = false;
    QString fullTextSearchCallbackURL;
    QString searchCriteria;
    TFullTextSearchResult* FullTextSearchResult = nullptr; // borrowed
    bool IsTocView = false;
    bool IsStudy = false;
    TSearchCriteria Criteria; // the rest of the window's state
    ISearchSink* Sink = nullptr;
    QObject* UiContext = nullptr; // an object of the UI thread that serves the calls
    int CompletionWaitMs = -1;    // -1: 1000 for a table-of-contents search, 200 for a study search
    int StopWaitMs = 1000;
    int BatchSize = 256;

    // ---- flags
    std::atomic_bool StopSearch{false};
    // Ends the worker without further calls to the UI thread (close, open).
    std::atomic_bool Abort{false};

    // The nodes visited and listed (read after the end).
    int Visited() const { return m_visited; }
    int Listed() const { return m_listed; }
    bool WasStopped() const { return m_stopped; }

    // UI thread: asks the worker to end and waits for it, serving its calls meanwhile.
    void StopAndJoin();

protected:
    void run() override;

private:
    template <class F>
    bool Ui(F&& f);
    void Wait(int ms);

    int m_visited = 0;
    int m_listed = 0;
    bool m_stopped = false;
};
