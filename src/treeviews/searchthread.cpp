/*
 * Runs one search in a worker thread: it optionally asks the portal for matching file names, then
 * walks the tree in batches and reports to the sink. The worker touches neither tree nor sink
 * itself; each such step is posted to the UI thread, and the worker sleeps until it is done. After
 * the walk either the stopped or the completed pair of calls follows, with a pause between the
 * two, and then the finish. Abort skips whatever calls remain.
 */
#include "treeviews/searchthread.h"

#include "core/base/log.h"
#include "core/online/handshake.h"
#include "core/online/portalhttp.h"
#include "core/xml/xmldom.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

void FetchFullTextSearchResult(const QString& url, TFullTextSearchResult& result)
{
    result.ResultXML.clear();
    result.ClearFileNameList();
    try {
        THttpResult outcome;
        const QByteArray answer = HttpPostText(url, outcome);
        LogDebug(QStringLiteral("The fulltext search request url is ") + url);
        if (!outcome.IsSuccess())
            throw std::runtime_error(HttpFailureText(outcome).toStdString());
        TXmlDocument doc;
        bool wellFormed = false;
        if (answer.isEmpty() || !doc.LoadFromBytes(answer, QString(), &wellFormed) || !wellFormed ||
            doc.DocumentElement().IsNull())
            throw std::runtime_error("the answer is not an XML document");
        result.ResultXML = QString::fromUtf8(answer);
        result.FromXML();
    } catch (const std::exception& e) {
        // Parsing may fail after the XML text was stored, so both parts are emptied again and a
        // caller sees no half-filled result.
        result.ResultXML.clear();
        result.ClearFileNameList();
        LogDebug(QStringLiteral("Error occured when Getting FullText-Search Result: ") + QString::fromUtf8(e.what()));
    }
}

TSearchThread::TSearchThread() = default;

TSearchThread::~TSearchThread()
{
    // A call the worker waits for is served before the wait.
    if (isRunning())
        StopAndJoin();
}

template <class F>
bool TSearchThread::Ui(F&& f)
{
    // After an abort nothing more is posted, and false tells the caller that f did not run.
    if (Abort.load() || !UiContext)
        return false;
    // A queued call this thread waits for (a blocking call whose hand-off a
    // thread checker can follow).
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    QMetaObject::invokeMethod(
        UiContext,
        [&] {
            // f must not throw: done is set only after it returns, and the worker waits for done
            // without a time limit.
            f();
            // The mutex, condition and flag live on the worker's stack. Notifying under the lock
            // keeps the worker from returning and destroying them too early.
            const std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return done; });
    return true;
}

void TSearchThread::Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    // Sleeping in slices of 10 ms lets an abort cut the pause short.
    while (!Abort.load() && t.elapsed() < ms)
        msleep(10);
}

void TSearchThread::run()
{
    const bool study = IsStudy;
    TVirtualStringTree* tree = study ? myVSTSTF : (IsTocView ? myVSTeCTD : myVSTSequence);
    TSearchCriteria c = Criteria;
    // The thread's own fields win over the same fields in Criteria.
    c.searchCriteria = searchCriteria;
    c.SearcheRepOrDel = SearcheRepOrDel;
    c.IsTocView = IsTocView;
    c.isFullTextSearch = false;

    Ui([&] {
        if (Sink)
            Sink->SearchStarted(study);
    });
    // The portal's full text: one request before the walk, in this thread.
    if (!study && isFullTextSearch && FullTextSearchResult && !fullTextSearchCallbackURL.isEmpty() && !Abort) {
        FetchFullTextSearchResult(fullTextSearchCallbackURL, *FullTextSearchResult);
        // Set even when the request failed; the name list is then empty.
        c.isFullTextSearch = true;
        const TStringList* names = FullTextSearchResult->FileNameList;
        for (int i = 0; names && i < names->Count(); ++i)
            if (!(*names)[i].trimmed().isEmpty())
                c.FullTextNames << (*names)[i];
    }

    TSearchWalk walk(tree, c, study);
    // Without a tree there is no walk, but the completion is still reported.
    bool more = tree != nullptr;
    while (more && !Abort) {
        if (!Ui([&] {
                try {
                    more = walk.Step(BatchSize, [&](PVirtualNode n) {
                        ++m_listed;
                        if (Sink)
                            Sink->AddHit(tree, n, study);
                    }, &StopSearch);
                } catch (...) {
                    more = false; // ends the walk; the completion follows
                }
            }))
            break;
    }
    m_visited = walk.Visited();
    m_stopped = walk.Stopped();
    if (Abort)
        return;
    if (m_stopped) {
        Ui([&] {
            if (Sink)
                Sink->SearchStopped(study);
        });
        Wait(StopWaitMs);
        Ui([&] {
            if (Sink)
                Sink->SearchStoppedEnd(study);
        });
    } else {
        Ui([&] {
            if (Sink)
                Sink->SearchCompleted(study);
        });
        Wait(CompletionWaitMs >= 0 ? CompletionWaitMs : (study ? 200 : 1000));
        Ui([&] {
            if (Sink)
                Sink->SearchCompletedEnd(study);
        });
    }
    Ui([&] {
        if (Sink)
            Sink->SearchFinished();
    });
}

void TSearchThread::StopAndJoin()
{
    Abort = true;
    StopSearch = true;
    while (!isFinished() && isRunning()) {
        // The worker may be waiting for a call already posted to this thread. Serving it here
        // avoids a deadlock, since the event loop does not run meanwhile.
        if (UiContext)
            QCoreApplication::sendPostedEvents(UiContext, QEvent::MetaCall);
        wait(5);
    }
    wait();
}
