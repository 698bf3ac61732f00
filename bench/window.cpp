#include "window.h"

#include "load.h"

#include "core/db/dmdb.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/model/defineunit.h"
#include "mainwindow/dialogs/frmconfig.h"
#include "mainwindow/dialogs/loading.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/nodetests.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace bench {

namespace {

double Ms(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Processes events until a few turns in a row find nothing to do.
void WaitIdle()
{
    QElapsedTimer limit;
    limit.start();
    int quiet = 0;
    while (quiet < 3 && limit.elapsed() < 120000 && !StopSignal()) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        quiet = turn.nsecsElapsed() < 1000000 ? quiet + 1 : 0;
    }
}

// The view's handler of its viewport's events, which the scroll area's own filter calls.
struct TViewportEventAccess : QTreeView
{
    using QTreeView::viewportEvent;
};

// Times every paint of a tree view's viewport: the filter delivers the paint itself,
// to the view as the scroll area does.
class TPaintTimer : public QObject
{
public:
    explicit TPaintTimer(QTreeView* view) : m_view(view), m_widget(view->viewport())
    {
        m_widget->installEventFilter(this);
    }
    ~TPaintTimer() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }

    struct Paint
    {
        double at = 0; // start, ms on the bench's clock
        double ms = 0;
    };
    QList<Paint> paints;
    const QElapsedTimer* clock = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_widget || event->type() != QEvent::Paint || m_inside || !clock || !m_view)
            return false;
        m_inside = true;
        const double at = Ms(*clock);
        QElapsedTimer t;
        t.start();
        bool (QTreeView::*deliver)(QEvent*) = &TViewportEventAccess::viewportEvent;
        (m_view->*deliver)(event);
        paints.append({at, Ms(t)});
        m_inside = false;
        return true;
    }

private:
    QPointer<QTreeView> m_view;
    QPointer<QWidget> m_widget;
    bool m_inside = false;
};

// Answers the program's modal windows (the opening-warnings window, a message
// box shown without the message hook ...) as soon as each is shown: closed as
// the program closes them on a quit signal, counted.
class TModalAnswerer : public QObject
{
public:
    TModalAnswerer() { qApp->installEventFilter(this); }
    ~TModalAnswerer() override { qApp->removeEventFilter(this); }
    int answered = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && w->isModal()) {
                ++answered;
                // Once its own message loop runs.
                QTimer::singleShot(0, w, [w] { w->close(); });
            }
        }
        return false;
    }
};

bool CopyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir() ? !CopyFolder(fi.absoluteFilePath(), target) : !QFile::copy(fi.absoluteFilePath(), target))
            return false;
    }
    return true;
}

// The next sequence outside the application: its last sequence folder copied into
// outside under the next number, the envelope renumbered. Empty on failure.
QString MakeOutsideSequence(const QString& app, const QString& outside)
{
    QStringList folders = QDir(app).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    folders = folders.filter(QRegularExpression(QStringLiteral("^\\d{4}$")));
    if (folders.isEmpty())
        return QString();
    const QString last = folders.last();
    const QString next = QStringLiteral("%1").arg(last.toInt() + 1, 4, 10, QLatin1Char('0'));
    const QString to = outside + QLatin1Char('/') + next;
    if (!CopyFolder(app + QLatin1Char('/') + last, to))
        return QString();
    for (const QString& regional : {QStringLiteral("/m1/eu/eu-regional.xml"), QStringLiteral("/m1/us/us-regional.xml")}) {
        QFile f(to + regional);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        text.replace(QStringLiteral("<sequence>") + last + QStringLiteral("</sequence>"),
                     QStringLiteral("<sequence>") + next + QStringLiteral("</sequence>"));
        text.replace(QStringLiteral(">") + last + QStringLiteral("</sequence-number>"),
                     QStringLiteral(">") + next + QStringLiteral("</sequence-number>"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        f.write(text.toUtf8());
    }
    return to;
}

void CountTree(TFrmMain& frm, WindowResult& r)
{
    TVirtualStringTree* toc = frm.VSTeCTDTOC->Tree();
    r.tocNodes = toc->TotalCount();
    r.sequenceViewNodes = frm.VSTeCTDSV->Tree()->TotalCount();
    if (const PVirtualNode root = toc->GetFirst())
        for (PVirtualNode c = toc->GetFirstChild(root); c; c = toc->GetNextSibling(c)) {
            const TItemNodeInfo* rec = toc->GetNodeData<TItemNodeInfo>(c);
            if (rec && rec->NodeType == ntSubmission)
                ++r.sequences;
        }
    if (const PVirtualNode current = GetCurrentViewNode(toc)) {
        const PVirtualNode end = toc->GetNextSibling(current);
        for (PVirtualNode n = toc->GetNext(current); n && n != end; n = toc->GetNext(n)) {
            const TItemNodeInfo* rec = toc->GetNodeData<TItemNodeInfo>(n);
            if (!rec)
                continue;
            if (rec->NodeType == ntSection)
                ++r.viewSections;
            else if (rec->NodeType == ntLeaf && rec->LeafInfo) {
                ++r.viewLeaves;
                // What the current view shows, by the rule the load benchmark counts with.
                const TLeafInfo* L = rec->LeafInfo;
                const quint8 status = GetLeafLifecycleStatus(rec->LeafInfo);
                if (status != lcsDeleted && status != lcsReplaced && L->operation != QLatin1String("delete"))
                    ++r.viewCurrent;
            }
        }
    }
    // Rows of the view: its expanded items walked as the view lays them out.
    QTreeView* view = frm.VSTeCTDTOC;
    for (QModelIndex i = view->model()->index(0, 0); i.isValid(); i = view->indexBelow(i))
        ++r.rows;
}

} // namespace

WindowResult RunWindow(const WindowOptions& options)
{
    WindowResult r;
    const QString app = QDir::cleanPath(QFileInfo(options.dir).absoluteFilePath());
    if (!QFileInfo(app).isDir()) {
        r.error = "no such folder: " + options.dir;
        return r;
    }
    // The program folder: the build's bin folder, where this program and the program data lie.
    SetAppDirOverride(QCoreApplication::applicationDirPath());
    if (!QFileInfo::exists(TDMDB::TemplateFileName())) {
        r.error = "no template database " + TDMDB::TemplateFileName();
        SetAppDirOverride(QString());
        return r;
    }
    // The open's stall monitor measures the gaps between event-loop turns.
    if (qEnvironmentVariableIsEmpty("CORVANE_STALL_LOG"))
        qputenv("CORVANE_STALL_LOG", "100");
    SetMainMessageDlgHook([&r](const QString& msg, const QString&, TMsgDlgType, TMsgDlgButtons, bool) {
        r.messages.append(msg);
        return mrOk;
    });
    TModalAnswerer modals;
    {
        auto lang = std::make_unique<TDmLang>();
        auto frm = std::make_unique<TFrmMain>(QStringList{});
        // SIGTERM and SIGINT close the window as they close the program's; the run ends there.
        TFrmMain* window = frm.get();
        InstallStopSignals([window](int signal) { window->CloseOnSignal(signal); });
        if (StopSignal())
            window->CloseOnSignal(StopSignal());
        frm->resize(1400, 900);
        frm->show();
        WaitIdle();
        if (StopSignal()) {
            r.error = QStringLiteral("stopped");
        } else if (!DMDB || !DMDB->conDB.Connected()) {
            r.error = "cannot open the TOC cache database " + TDMDB::DatabaseFileName();
        } else {
            if (options.noCache) {
                // A first open: nothing recorded, no merged files.
                DMDB->ApplicationId.clear();
                DMDB->AddApplication(app);
                DMDB->ClearCacheDB(DMDB->ApplicationId);
                QDir(GetTocCacheFolder() + DMDB->ApplicationId).removeRecursively();
                DMDB->ApplicationId.clear();
            } else {
                DMDB->ApplicationId.clear();
                DMDB->AddApplication(app);
                r.cacheFilesFound =
                    QFileInfo::exists(GetTocCacheFolder() + DMDB->ApplicationId + QStringLiteral("/index_all.xml"));
                DMDB->ApplicationId.clear();
            }

            TPaintTimer paints(frm->VSTeCTDTOC);
            QElapsedTimer clock;
            clock.start();
            paints.clock = &clock;
            // The peak resident set, sampled while the open processes events.
            QList<QPair<double, double>> rss{{0.0, PeakRssMb()}};
            QTimer sampler;
            sampler.setInterval(20);
            QObject::connect(&sampler, &QTimer::timeout, [&] { rss.append({Ms(clock), PeakRssMb()}); });
            sampler.start();
            frm->OpenApp(app);
            r.openAppMs = Ms(clock);
            WaitIdle();
            // Stopped: the open's figures and counts, no command after it.
            const bool stopped = StopSignal() != 0;
            r.openMs = Ms(clock);
            sampler.stop();
            r.rssMb = PeakRssMb();
            rss.append({r.openMs, r.rssMb});
            auto rssAt = [&rss](double at) {
                double peak = 0;
                for (const auto& [t, mb] : rss)
                    if (t <= at + 20)
                        peak = mb;
                return peak;
            };

            // The expansion ends at the sum of the steps up to it.
            double expansionEnd = r.openAppMs;
            double sum = 0;
            for (const TStepClock::Step& s : frm->LastOpenSteps) {
                sum += s.Ms;
                r.steps.append({s.Name, s.Ms, rssAt(sum)});
                if (s.Name == QLatin1String("toc_expansion"))
                    expansionEnd = sum;
            }
            r.steps.append({QStringLiteral("idle"), r.openMs - r.openAppMs, r.rssMb});
            bool first = true;
            for (const TPaintTimer::Paint& p : paints.paints) {
                if (p.at < r.openAppMs) {
                    ++r.paintsDuringOpen;
                    r.paintMsDuringOpen += p.ms;
                }
                if (first && p.at >= expansionEnd) {
                    r.firstPaintMs = p.ms;
                    first = false;
                }
            }
            r.steps.append({QStringLiteral("first_paint"), r.firstPaintMs, r.rssMb});
            // The Sequences tab, as a first visit after the open builds it.
            if (!stopped) {
                QElapsedTimer visit;
                visit.start();
                frm->pcLeft->setCurrentWidget(frm->tsSequenceView);
                WaitIdle();
                r.steps.append({QStringLiteral("sequences_tab"), Ms(visit), PeakRssMb()});
                r.rssMb = PeakRssMb();
            }
            if (TStallMonitor* m = frm->StallMonitor()) {
                r.longestStallMs = m->LongestMs();
                r.stallsOverThreshold = m->StallCount();
                r.stallThresholdMs = m->ThresholdMs();
            }
            CountTree(*frm, r);
            // The counts and the stalls above are the open's; two commands follow.
            // Options: a new leaf order sorts both trees again (OK as the dialog runs it).
            if (!stopped && !StopSignal()) {
                TConfigItem& c = *frm->ConfigItem();
                const TOrderOfLeafType before = c.OrderOfLeafType;
                double okMs = 0;
                frm->OptionsDialogHook = [&](TFrmConfig& d) {
                    (before == oltFileName ? d.rbOrderbyLeafTitle : d.rbOrderbyFileName)->setChecked(true);
                    QElapsedTimer ok;
                    ok.start();
                    d.btnOKClick();
                    WaitIdle();
                    okMs = Ms(ok);
                };
                frm->Options1Click();
                frm->OptionsDialogHook = nullptr;
                r.steps.append({QStringLiteral("resort"), okMs, PeakRssMb()});
                c.OrderOfLeafType = before;
                frm->WriteConfigItemToXml();
            }
            // File > Add Sequence: the next sequence from outside the folder, the application read again.
            if (!StopSignal()) {
                QTemporaryDir outside;
                const QString added = MakeOutsideSequence(app, outside.path());
                const int before = frm->Parser()->ApplicationInfo->GetSubmissionCount();
                if (!added.isEmpty()) {
                    int asked = 0;
                    frm->AddSequenceFolderHook = [&](const QString&) { return asked++ ? QString() : added; };
                    QElapsedTimer add;
                    add.start();
                    frm->AddInprogressSequence1Click();
                    WaitIdle();
                    const double addMs = Ms(add);
                    frm->AddSequenceFolderHook = nullptr;
                    if (frm->Parser()->ApplicationInfo->GetSubmissionCount() == before + 1) {
                        r.steps.append({QStringLiteral("add-sequence"), addMs, PeakRssMb()});
                        for (const TStepClock::Step& st : frm->LastAddSequenceSteps)
                            r.steps.append({QStringLiteral("add-sequence.") + st.Name, st.Ms, PeakRssMb()});
                    }
                    else
                        r.messages.append(QStringLiteral("add-sequence: the sequence was not added"));
                }
                // The benchmark leaves the user's last folder as it was.
                frm->ConfigItem()->LastInProcessPath.clear();
                frm->WriteConfigItemToXml();
            }
            r.ok = r.sequences > 0 && r.viewLeaves > 0;
            if (StopSignal())
                r.error = QStringLiteral("stopped");
            else if (!r.ok)
                r.error = QStringLiteral("the window shows no sequence or no leaf");
        }
        frm.reset();
        lang.reset();
        InstallStopSignals();
    }
    r.stopSignal = StopSignal();
    r.modalWindows = modals.answered;
    SetMainMessageDlgHook({});
    SetAppDirOverride(QString());
    return r;
}

} // namespace bench
