/*
 * Runs one checksum verification at a time and carries its results from the worker's thread to the
 * UI thread. Start fills the list and launches the worker, which calls VerifyBatch and VerifyDone
 * on its own thread; these post Commit and Finish to the runner's thread. Each run has a number,
 * and posts whose number is no longer current are ignored. The stop flag and the verifying flag
 * are references shared with the owner, so they must outlive the runner.
 */
#include "properties/verifyrunner.h"

#include "core/common/commontext.h"
#include "core/lang/dmlang.h"
#include "properties/frmverifyresult.h"

#include <QLabel>
#include <QTimer>
#include <QTreeWidget>

namespace {

QString Str(const char* key)
{
    return DmLang ? DmLang->GetCommonStr(QString::fromLatin1(key)) : QString();
}

QString TimeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

TVerifyRunner::TVerifyRunner(TVerifyList& list, std::atomic<bool>& stop, bool& verifying, QObject* parent)
    : QObject(parent), m_list(list), m_stop(stop), m_verifying(verifying)
{
}

TVerifyRunner::~TVerifyRunner()
{
    // The worker holds this object as its sink, so it must have ended before the members go.
    StopAndWait();
}

bool TVerifyRunner::Start(const std::function<void(TVerifyList&)>& fill, const QString* caption)
{
    // m_thread stays set until Finish has run, so a new run is refused while the last one's final
    // posts are still queued.
    if (m_verifying || m_thread)
        return false;
    m_list.Clear();
    if (Window) {
        Window->ClearRows();
        Window->ClearAllEditValues();
    }
    if (fill)
        fill(m_list);
    // By now the former list and the report are already emptied, even though no run starts.
    if (m_list.Items.isEmpty())
        return false;
    m_verifying = true;
    m_stop = false;
    // Together with the lowered stop flag this must precede the worker's creation, as the worker
    // keeps the number it is given.
    ++m_run;
    if (Window) {
        Window->ShowVerifyProgress(true, int(m_list.Items.size()), 0, Str("str.cs.veryfication.in.progress"),
                                   Str("str.prepare.veryfing"));
        if (caption)
            Window->DisplayCaption = *caption;
        QString design = DmLang ? DmLang->GetFormStr(QStringLiteral("FrmVerifyResult"), QStringLiteral("LblStatus"),
                                                     QStringLiteral("Caption"))
                                : QString();
        if (!design.isEmpty())
            Window->LblStatus->setText(design);
        Window->ShowVerifyResultWindow();
    }
    // The entries are copied here, in the calling thread; from then on the worker reads its
    // copies.
    m_thread = std::make_unique<TValidateThread>(MakeVerifyTasks(m_list.Items), this, m_stop, m_run, Threads);
    // Set before start(), because the worker reads it without a lock.
    m_thread->Hash = Hash;
    m_thread->start();
    return true;
}

// The order matters: raise the flag, wait, then read what the worker wrote. The wait lasts until
// the files being hashed are done, as the flag is read between entries.
void TVerifyRunner::StopAndWait()
{
    if (!m_thread)
        return;
    m_stop = true;
    m_thread->wait();
    const QDateTime start = m_thread->StartTime, end = m_thread->EndTime;
    ++m_run; // its queued batches are dropped
    m_thread.reset();
    m_verifying = false;
    // Lowered again after the worker has ended; doing so earlier could let it carry on.
    m_stop = false;
    if (Window) {
        Window->ShowVerifyProgress(false, 0, 0, Str("msg.checksum.verified.caption"), QString());
        Window->LblStatus->setText(FormatPercentS(Str("msg.checksum.verified.canceled"),
                                                    {TimeText(start), TimeText(end)}));
    }
}

void TVerifyRunner::VerifyBatch(quint64 run, int count, int position, const QString& url,
                                QList<TVerifyOutcome> outcomes)
{
    // Queued on this object, so Qt discards the call if the runner is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, run, count, position, url, outcomes = std::move(outcomes)] { Commit(run, count, position, url, outcomes); },
        Qt::QueuedConnection);
}

void TVerifyRunner::VerifyDone(quint64 run, bool canceled, const QDateTime& start, const QDateTime& end)
{
    QMetaObject::invokeMethod(
        this, [this, run, canceled, start, end] { Finish(run, canceled, start, end); }, Qt::QueuedConnection);
}

void TVerifyRunner::Commit(quint64 run, int count, int position, const QString& url,
                           const QList<TVerifyOutcome>& outcomes)
{
    // Must come before any entry is touched: after a stop the list may have been cleared and its
    // backbone entries freed. With run 3 stopped, m_run is 4 and a late batch of run 3 ends here.
    if (run != m_run)
        return;
    for (const TVerifyOutcome& o : outcomes) {
        // Written first, so the entry is up to date when the window receives it.
        ApplyVerifyOutcome(o);
        if (Window && o.Row)
            Window->AddVerifyResultItem(o.Entry);
    }
    // The last batch has position equal to count and shows no progress; Finish sets the closing
    // text.
    if (Window && position < count)
        Window->ShowVerifyProgress(true, count, position, Str("msg.checksum.verified.caption.inprogress"),
                                   Str("str.verifying") + QStringLiteral(": ") + url);
    if (RepaintTrees)
        RepaintTrees();
}

void TVerifyRunner::Finish(quint64 run, bool canceled, const QDateTime& start, const QDateTime& end)
{
    if (run != m_run || !m_thread)
        return;
    // VerifyDone is posted from within run(), so the thread may still be on its way out.
    m_thread->wait();
    m_thread.reset();
    // The runner is idle before the callbacks below are called.
    m_verifying = false;
    if (RepaintTrees)
        RepaintTrees();
    if (Window) {
        Window->ShowVerifyProgress(false, 0, 0, Str("msg.checksum.verified.caption"), QString());
        if (canceled) {
            Window->LblStatus->setText(FormatPercentS(Str("msg.checksum.verified.canceled"),
                                                        {TimeText(start), TimeText(end)}));
        } else {
            // Counts report rows, not entries: those with operation "delete" were checked but got
            // no row.
            const int rows = Window->lvHistory->topLevelItemCount();
            Window->LblStatus->setText(FormatPercentS(Str("msg.checksum.verified.completed.long"),
                                                        {TimeText(start), TimeText(end), QString::number(rows)}));
            if (rows > 0)
                Window->lvHistory->setCurrentItem(Window->lvHistory->topLevelItem(0));
        }
    }
    QPointer<TVerifyRunner> self(this);
    if (canceled) {
        // After a cancelled run the status text is just cleared a second later, and the report
        // window is not shown again.
        QTimer::singleShot(1000, this, [self] {
            if (self && self->ShowStatusText)
                self->ShowStatusText(QString());
        });
        return;
    }
    if (ShowStatusText)
        ShowStatusText(Str("msg.checksum.verified.completed.short"));
    QTimer::singleShot(500, this, [self] {
        if (self && self->ShowStatusText)
            self->ShowStatusText(QString());
    });
    if (Window)
        Window->ShowVerifyResultWindow();
}
