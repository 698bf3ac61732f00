/*
 * Fills the bar above the document with two rows of text, a status image and, for EU sequences
 * with several countries, a country list. SetTopLineInfo is the entry: it branches on node type
 * and then region, sets texts, visibility and wanted positions, and leaves EU, CH, file and study
 * cases to their own methods. FitToBar then turns the wanted positions into geometry for the
 * present width, at the end of an update and on each resize of the bar. Labels keep their full
 * text; the event filter draws the shortened form and answers tool tips.
 */
#include "properties/toplineinfo.h"

#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes.h"
#include "core/model/stfmodel.h"
#include "core/online/documenturl.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "properties/propertieshost.h"
#include "platform/displaytext/displaytext.h"

#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPixmap>

namespace {

// Empty when there is no language object; the rows then show only their fixed parts and data.
QString Str(const char* key)
{
    return DmLang ? DmLang->GetCommonStr(QString::fromLatin1(key)) : QString();
}

void MoveX(QWidget* w, int x) { w->move(x, w->y()); }

bool IsBlank(const QString& s) { return s.trimmed().isEmpty(); }

// Runs FitToBar when an update ends, whichever way it ends.
struct TFitWhenDone
{
    TTopLineInfo* line;
    // Updates can nest, as when SetTopLineInfo calls SetTopLineFileInfo. The outermost fit runs
    // last and decides the geometry.
    ~TFitWhenDone() { line->FitToBar(); }
};

// The tool tip of a top-line label that has one of its own (the online address).
const char* const kOwnTip = "TopLineTip";

// Space kept between the first row and the date row, and at the bar's right end.
constexpr int kMinGap = 16;
constexpr int kRightMargin = 4;

// Returns the country of either EU envelope form and an empty text for other records. A null
// pointer is fine too, since dynamic_cast passes it on as null.
QString CountryOf(const TEnvelopeRecord* e)
{
    if (auto* e20 = dynamic_cast<const TEu20Envelope*>(e))
        return e20->Country;
    if (auto* e30 = dynamic_cast<const TEU30Envelope*>(e))
        return e30->Country;
    return QString();
}

QString SeqNumberOf(const TEnvelopeRecord* e)
{
    if (auto* e20 = dynamic_cast<const TEu20Envelope*>(e))
        return e20->SeqNumber;
    if (auto* e30 = dynamic_cast<const TEU30Envelope*>(e))
        return e30->SeqNumber;
    return QString();
}

} // namespace

void SetTopLabelColour(QLabel* label, const QColor& colour)
{
    // An invalid colour asks for the default: the label drops its own palette and takes the
    // parent's, so a red or magenta from an earlier document is gone.
    if (!colour.isValid()) {
        label->setPalette(QPalette());
        label->setAttribute(Qt::WA_SetPalette, false);
        if (label->parentWidget())
            label->setPalette(label->parentWidget()->palette());
        return;
    }
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

TTopLineInfo::TTopLineInfo(const TTopLineControls& controls, QObject* parent) : QObject(parent), c(controls)
{
    // The index argument is dropped because the handler reads the current index itself. Code that
    // fills the list blocks signals so that this does not fire halfway.
    connect(c.CbCountryList, &QComboBox::currentIndexChanged, this, [this](int) { CbCountryListChange(); });
    c.PnlTopBar->installEventFilter(this);
    for (QLabel* l : {c.LblTop01, c.LblTop02, c.LblTop03, c.LblTop04}) {
        // IsElided measures the text as a single line, so wrapping must be off for its answer to
        // match what is drawn.
        l->setWordWrap(false);
        l->installEventFilter(this);
    }
}

// Text of 300 pixels in a label with 200 pixels of room counts as cut; text of exactly 200 does
// not.
bool TTopLineInfo::IsElided(const QLabel* label)
{
    const QString text = label->text();
    return !text.isEmpty() && label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width();
}

bool TTopLineInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == c.PnlTopBar) {
        if (event->type() == QEvent::Resize)
            FitToBar();
        // Returning false lets the bar process the event as well.
        return false;
    }
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label)
        return false;
    // Only cut labels are painted here, and returning true keeps QLabel from drawing the full text
    // afterwards. A label that fits falls through to its normal painting.
    if (event->type() == QEvent::Paint && IsElided(label)) {
        QPainter painter(label);
        // Taking the pen from the palette keeps the colour given by SetTopLabelColour.
        painter.setPen(label->palette().color(label->foregroundRole()));
        const QRect r = label->contentsRect();
        painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         label->fontMetrics().elidedText(label->text(), Qt::ElideRight, r.width()));
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        const QString own = label->property(kOwnTip).toString();
        // The label's own tip wins, then the full text of a cut label; a label that fits has no
        // tip.
        const QString tip = !own.isEmpty() ? ShownText(own) : (IsElided(label) ? label->text() : QString());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, label);
        }
        return true;
    }
    return false;
}

// Remembers the wanted position besides moving the label. FitToBar starts from m_dateX each time,
// so a date pushed left in a narrow bar returns to its place when the bar widens.
void TTopLineInfo::PlaceDate(int x)
{
    m_dateX = x;
    MoveX(c.LblTop02, x);
}

void TTopLineInfo::FitToBar()
{
    const int barW = c.PnlTopBar->width();
    const int barH = c.PnlTopBar->height();
    const int right = barW - kRightMargin;
    const int rowH = c.LblTop01->fontMetrics().height() + 1;
    // Centres two rows in the height: barH 50 and rowH 16 put the first at (50 - 32) / 2 = 9 and
    // the second at 25. A bar lower than two rows starts at 0.
    const int top1 = qMax(0, (barH - 2 * rowH) / 2);
    const int top2 = top1 + rowH;
    // The tools button left of the labels, never wider than the room the rows leave it.
    const QSize tools = c.rzmbTools->sizeHint();
    // The cap of 66 keeps the button left of 70, where the rows start when nothing else precedes
    // them.
    c.rzmbTools->setGeometry(0, qMax(0, (barH - tools.height()) / 2), qMin(tools.width(), 66),
                             qMin(tools.height(), barH));
    const int cbH = qMin(c.CbCountryList->sizeHint().height(), barH);
    c.CbCountryList->setGeometry(c.CbCountryList->x(), qMax(0, (barH - cbH) / 2), c.CbCountryList->width(), cbH);
    c.imgStatus->move(c.imgStatus->x(), qMax(0, (barH - c.imgStatus->height()) / 2));

    const auto natural = [](QLabel* l) { return l->text().isEmpty() ? 0 : l->sizeHint().width(); };
    // Caps each width at the room up to the right margin, and at 0 when x is already past it.
    const auto place = [&](QLabel* l, int x, int y, int w) { l->setGeometry(x, y, qMax(0, qMin(w, right - x)), rowH); };

    // First row: the submission text, then the date or ATC text where it wants to
    // be, moved left as far as it must to end inside the bar.
    const int x1 = c.LblTop01->x();
    int w1 = natural(c.LblTop01);
    if (!c.LblTop02->isHidden() && !c.LblTop02->text().isEmpty()) {
        const int w2 = natural(c.LblTop02);
        // Example: a bar of 600 gives right = 596; a date 150 wide that wants 500 moves to 446. A
        // first text at 70 and 400 wide would need 70 + 400 + 16 = 486, so w1 shrinks to 446 - 16
        // - 70 = 360 and the text is drawn cut.
        int x2 = qMin(m_dateX, right - w2);
        // The date stops where up to 40 pixels of the first text and the gap still fit; beyond
        // that the date itself is cut. This bound also keeps the reduced w1 from becoming
        // negative.
        if (!c.LblTop01->isHidden())
            x2 = qMax(x2, x1 + qMin(w1, 40) + kMinGap);
        if (!c.LblTop01->isHidden() && x1 + w1 + kMinGap > x2)
            w1 = x2 - kMinGap - x1;
        place(c.LblTop02, x2, top1, w2);
    } else {
        place(c.LblTop02, m_dateX, top1, natural(c.LblTop02));
    }
    // Comes after the date, whose position decides how much width is left for this label.
    place(c.LblTop01, x1, top1, w1);
    // Second row: the title, path or study document, and the hidden fourth label.
    place(c.LblTop03, c.LblTop03->x(), top2, natural(c.LblTop03));
    place(c.LblTop04, c.LblTop04->x(), top2, natural(c.LblTop04));
    for (QLabel* l : {c.LblTop01, c.LblTop02, c.LblTop03, c.LblTop04})
        l->update();
}

// Pixels between the first text and the date: a jp text at 70 that is 200 wide puts the date at 70
// + 200 + 100 = 370. A region outside the table gets -1.
int TTopLineInfo::DateGap(const QString& region)
{
    static const QStringList gap100{"us", "za", "gc", "au", "th", "jo", "jp", "ca"};
    if (gap100.contains(region))
        return 100;
    if (region == QLatin1String("kr"))
        return 50;
    return -1;
}

bool TTopLineInfo::IsUS33OrLater(const QString& m1Version)
{
    // Compared as a number with a small tolerance, because 3.3 has no exact binary form and
    // rounding must not push "3.3" below the limit.
    return VersionNumber(m1Version.trimmed()) >= 3.3 - 1e-9;
}

bool TTopLineInfo::IsEUTopLineVersion(const QString& v)
{
    // Text order, so "1.4" and an empty version count as before 3.0. These are the same versions
    // for which SubmissionPropertiesPage finds an EU page; keep the two in step.
    return v < QLatin1String("3.0") || v == QLatin1String("3.0") || v == QLatin1String("3.0.1") ||
           v == QLatin1String("3.0.2");
}

QString TTopLineInfo::WrapAddress(const QString& address, int screenWidth)
{
    // The line length follows the screen: 115 characters at 1280 pixels, 172 at 1920 (172.5 cut to
    // a whole number).
    const int w = screenWidth * 115 / 1280;
    // A line length of 0 would make the division and the remainder below fail.
    if (w <= 0)
        return address;
    QString out;
    // With w = 115, an address of 250 characters gives two full lines and a rest of 20. At 230 the
    // rest is empty and the text ends with a line break.
    const int lines = address.size() / w;
    for (int i = 0; i < lines; ++i)
        out += address.mid(i * w, w) + QStringLiteral("\r\n");
    out += address.right(address.size() % w);
    return out;
}

// Drops the label's own tip first, so the address of an earlier document cannot linger; a caller
// that wants a tip sets it after this call. The size is adjusted at once because placement code
// reads the label's width right afterwards.
void TTopLineInfo::SetText(QLabel* label, const QString& text)
{
    label->setProperty(kOwnTip, QVariant());
    label->setText(ShownText(text));
    label->adjustSize();
}

QString TTopLineInfo::TitleLine(const TLeafInfo* leaf) const
{
    return Str("msg.mainunit.upper.title") + QStringLiteral(": ") + leaf->title;
}

void TTopLineInfo::HideAll()
{
    c.CbCountryList->hide();
    for (QLabel* l : {c.LblTop01, c.LblTop02, c.LblTop03, c.LblTop04})
        l->hide();
    c.rzmbTools->hide();
    c.imgStatus->hide();
}

// The rows of a document that shows no submission data.
void TTopLineInfo::HideRows()
{
    // Unlike HideAll, this empties the labels too and leaves the tools button and the status image
    // as the caller set them.
    c.CbCountryList->hide();
    for (QLabel* l : {c.LblTop01, c.LblTop02, c.LblTop03, c.LblTop04}) {
        l->clear();
        l->hide();
    }
}

void TTopLineInfo::StandardPlacement()
{
    // A visible image shifts the rows by its width: 16 pixels give 86 for the first row and 88 for
    // the second. isHidden tells whether the widget itself was hidden, so the answer also holds
    // while the bar is not on screen, where isVisible would be false.
    const int left = !c.imgStatus->isHidden() ? c.imgStatus->width() + 70 : 70;
    MoveX(c.LblTop01, left);
    MoveX(c.LblTop03, !c.imgStatus->isHidden() ? c.imgStatus->width() + 72 : 70);
}

void TTopLineInfo::SetTopLineInfo(PItemNodeInfo node)
{
    if (!node)
        return;
    // Set up ahead of the other returns so that each of them ends with a fit.
    const TFitWhenDone fit{this};
    if (node->NodeType != ntLeaf && node->NodeType != ntPhysicsFile && node->NodeType != ntSTFLeaf) {
        HideAll();
        return;
    }
    // Removes a colour left by the document shown before.
    SetTopLabelColour(c.LblTop03, QColor());
    MoveX(c.rzmbTools, 0);

    if (!node->NotLeafInfo.isEmpty()) {
        const TBackboneType bt = DmParse ? DmParse->BackboneInfoManager->BackboneType : btApplication;
        // A path on the node counts as an orphaned file unless it ends in "index.xml" or the
        // backbone is one of the two btNeeS types. Without DmParse the name alone decides.
        const bool never = node->NotLeafInfo.endsWith(QLatin1String("index.xml")) || bt == btNeeSApp ||
                           bt == btNeeSSubm;
        SetTopLineFileInfo(node->NotLeafInfo, !never);
        return;
    }
    if (node->NodeType == ntPhysicsFile) {
        if (node->PhysicsFileInfo)
            SetTopLineFileInfo(node->PhysicsFileInfo->LongFileName, false);
        else
            HideAll();
        return;
    }
    if (node->NodeType == ntSTFLeaf) {
        SetTopLineStudyInfo(node);
        return;
    }

    TLeafInfo* leaf = node->LeafInfo;
    if (!leaf || !leaf->SubmInfo) {
        HideAll();
        return;
    }
    TSubmissionInfo* S = leaf->SubmInfo;
    // Worked out afresh and stored on the leaf; the checks below read the stored value.
    leaf->Status = GetLeafLifecycleStatus(leaf);
    // Set before the status check, so red replaces magenta when the leaf is also replaced or
    // deleted.
    if (leaf->referSameFile)
        SetTopLabelColour(c.LblTop03, QColor(255, 0, 255));
    if (leaf->Status == lcsReplaced || leaf->Status == lcsDeleted) {
        c.imgStatus->setPixmap(PropertiesHost()->TreeImage(leaf->Status));
        MoveX(c.imgStatus, 70);
        c.imgStatus->show();
        SetTopLabelColour(c.LblTop03, Qt::red);
    } else {
        c.imgStatus->setPixmap(QPixmap());
        c.imgStatus->hide();
    }

    const QString region = S->Region;
    // Every row starts empty; a region fills what it has.
    HideRows();
    // Shown up front; branches that find no data to show hide it again.
    c.rzmbTools->show();

    const auto showStandard = [&] {
        c.LblTop01->show();
        c.LblTop03->show();
        SetText(c.LblTop03, TitleLine(leaf));
        StandardPlacement();
    };
    // Call this after LblTop01 has its text and showStandard has run: the date is placed from that
    // label's final position and width.
    const auto showDate = [&](const char* key) {
        SetText(c.LblTop02, Str(key) + QStringLiteral(": ") + getFormattedSubmissionDate(S->SubmissionDate));
        c.LblTop02->show();
        PlaceDate(c.LblTop01->x() + c.LblTop01->width() + DateGap(region));
    };

    // These regions and cn share one row form: number 123456 and sequence 0001 give "123456-0001",
    // followed by the application type and the submission type. For cn only the source of the
    // application type differs.
    static const QStringList usLike{"us", "za", "gc", "au", "th", "jo"};
    if (usLike.contains(region) || region == QLatin1String("cn")) {
        const QString appType =
            region == QLatin1String("cn")
                ? (DmParse ? DmParse->ApplicationInfo->GetApplicationTypeDisplay(S->ApplicationType) : QString())
                : GetUSApplicationTypeDisplay(S->ApplicationType);
        SetText(c.LblTop01, S->ApplicationNumber + QLatin1Char('-') + S->SequenceNumber + QLatin1Char(' ') + appType +
                                QStringLiteral(", ") + getFormatedSubmissionType(S->SubmissionType, region));
        showStandard();
        // Within this group only us shows a date, and only for versions below 3.3.
        if (region == QLatin1String("us") && !IsUS33OrLater(S->M1DTDVersion))
            showDate("ectd.subm.date");
    } else if (region == QLatin1String("jp")) {
        // HideRows has already run, so returning here leaves both rows empty.
        if (!S->JPHeader) {
            c.rzmbTools->hide();
            return;
        }
        SetText(c.LblTop01, S->JPHeader->DocID);
        showStandard();
        showDate("ectd.subm.date.jp");
    } else if (region == QLatin1String("ca")) {
        SetText(c.LblTop01, S->SubmissionIdentifier + QStringLiteral(" - ") + S->SequenceNumber + QLatin1Char(' ') +
                                getFormatedSubmissionType(S->SubmissionType, region));
        showStandard();
        showDate("ectd.subm.date");
    } else if (region == QLatin1String("kr")) {
        SetText(c.LblTop01, S->ApplicationNumber + QLatin1Char('-') + S->SequenceNumber);
        showStandard();
        showDate("ectd.subm.date");
    } else if (region == QLatin1String("tw")) {
        QString first;
        // Without an envelope the first row stays empty, but the title is still shown.
        if (const TTWEnvelope* tw = S->TWEnvelope.get()) {
            const QString number = tw->InventedNames.Count() > 0 ? tw->InventedNames[0]->PreAssignedApplicationNumber
                                                                  : QString();
            const QString unitType =
                DmParse ? DmParse->ApplicationInfo->GetSubmissionUnitTypeDisplay(tw->SubmissionUnitType) : QString();
            first = number + QLatin1Char('-') + tw->SeqNumber + QLatin1Char(' ') + unitType;
        }
        SetText(c.LblTop01, first);
        showStandard();
    } else if (region == QLatin1String("eu")) {
        SetTopLineEUInfo(node, S);
    } else if (region == QLatin1String("ch")) {
        if (S->CHEnvelopeList.isEmpty()) {
            c.rzmbTools->hide();
            return;
        }
        // SetupToplineInfoCH shows this label without filling it, so the title has to be set here.
        SetText(c.LblTop03, TitleLine(leaf));
        SetupToplineInfoCH(static_cast<TCHEnvelope*>(S->CHEnvelopeList.first()));
    } else {
        // eaeu and unknown regions: no submission row and no image.
        c.imgStatus->hide();
        c.rzmbTools->hide();
    }
}

void TTopLineInfo::SetTopLineEUInfo(PItemNodeInfo node, TSubmissionInfo* subm)
{
    if (IsEUTopLineVersion(subm->M1DTDVersion))
        SetTopLineEUEnvelopes(node, subm);
    else
        c.rzmbTools->hide();
}

void TTopLineInfo::SetTopLineEUEnvelopes(PItemNodeInfo node, TSubmissionInfo* subm)
{
    TLeafInfo* leaf = node->LeafInfo;
    // Must be hidden before SetTopLineInfoEu runs, because ImageLeftForEnvelope derives the left
    // edge from the list's visibility.
    c.CbCountryList->hide();
    {
        // Clearing a filled list changes its index and would otherwise call CbCountryListChange in
        // the middle of the update.
        const QSignalBlocker block(c.CbCountryList);
        c.CbCountryList->clear();
    }
    // The title first, so that the date row is placed from this document's widths.
    SetText(c.LblTop03, TitleLine(leaf));
    // The envelopes the regional file holds; those made for a section's country
    // only stand in when the file holds none.
    QList<TEnvelopeRecord*> envs;
    for (TEnvelopeRecord* e : subm->EuEnvelopeList) {
        const auto* eu = dynamic_cast<const TEuEnvelope*>(e);
        if (!eu || !eu->FromSectionCountry)
            envs << e;
    }
    if (envs.isEmpty())
        envs = subm->EuEnvelopeList;
    const auto countryOf = [](const TEnvelopeRecord* e) { return CountryOf(e); };
    if (envs.size() == 1) {
        SetTopLineInfoEu(envs.first());
    } else if (envs.size() > 1 && !leaf->SectionSpecificCountry.isEmpty()) {
        // The first envelope stands in when no country matches.
        TEnvelopeRecord* chosen = envs.first();
        const QString leafCountry = leaf->SectionSpecificCountry.toUpper();
        for (TEnvelopeRecord* e : envs) {
            // A prefix test without regard to case: code "de" fits section country "DE" as well as
            // "de-1". The first match in list order wins.
            if (leafCountry.startsWith(GetDestinationCodeValue(countryOf(e)).toUpper())) {
                chosen = e;
                break;
            }
        }
        SetTopLineInfoEu(chosen);
    } else if (envs.size() > 1) {
        {
            const QSignalBlocker block(c.CbCountryList);
            for (TEnvelopeRecord* e : envs) {
                const QString country = countryOf(e);
                const QString text = country + QStringLiteral(" - ") + GetDestinationCodeValue(country);
                // Envelopes of the same country share one entry, which points at the first of
                // them. The pointer is stored as void* made from TEnvelopeRecord*, and
                // CbCountryListChange must cast it back to that same type. The list does not own
                // the envelope.
                if (c.CbCountryList->findText(text, Qt::MatchExactly) < 0)
                    c.CbCountryList->addItem(text, QVariant::fromValue(static_cast<void*>(e)));
            }
        }
        SetTopLineInfoEu(envs.first());
        // When all envelopes have the same country there is nothing to choose, and the list stays
        // hidden.
        if (c.CbCountryList->count() > 1) {
            MoveX(c.CbCountryList, 70);
            // CbCountryListChange returns at once for a Tag other than 0.
            c.CbCountryList->setProperty("Tag", 0);
            c.CbCountryList->show();
            {
                const QSignalBlocker block(c.CbCountryList);
                c.CbCountryList->setCurrentIndex(0);
            }
            // Called directly because the signal was blocked. The list is visible by now, so this
            // second pass moves the rows to its right.
            CbCountryListChange();
        }
    } else {
        // No envelope at all: the sequence number and the leaf's section value make up the first
        // row.
        SetText(c.LblTop01, Str("ectd.sequence") + QStringLiteral(": ") + subm->SequenceNumber +
                                QStringLiteral(" - ") + leaf->SectionValue);
        c.LblTop01->show();
        c.LblTop03->show();
        c.rzmbTools->show();
        c.LblTop02->hide();
        StandardPlacement();
    }
}

void TTopLineInfo::CbCountryListChange()
{
    const TFitWhenDone fit{this};
    const int i = c.CbCountryList->currentIndex();
    // An empty list has index -1 and there is nothing to show.
    if (i < 0 || c.CbCountryList->property("Tag").toInt() != 0)
        return;
    if (auto* e = static_cast<TEnvelopeRecord*>(c.CbCountryList->itemData(i).value<void*>()))
        SetTopLineInfoEu(e);
}

int TTopLineInfo::ImageLeftForEnvelope()
{
    // A visible list at 70 that is 120 wide puts the image at 70 + 120 + 10 = 200. Settle the
    // visibility of list and image before calling this, since both decide where the rows begin.
    const int imgLeft =
        !c.CbCountryList->isHidden() ? c.CbCountryList->x() + c.CbCountryList->width() + 10 : 70;
    MoveX(c.imgStatus, imgLeft);
    if (!c.imgStatus->isHidden()) {
        MoveX(c.LblTop01, imgLeft + c.imgStatus->width());
        MoveX(c.LblTop03, imgLeft + c.imgStatus->width() + 2);
    } else {
        MoveX(c.LblTop01, imgLeft);
        MoveX(c.LblTop03, imgLeft);
    }
    return imgLeft;
}

void TTopLineInfo::SetTopLineInfoEu(TEnvelopeRecord* envelope)
{
    if (!envelope)
        return;
    ImageLeftForEnvelope();
    auto* e20 = dynamic_cast<TEu20Envelope*>(envelope);
    auto* e30 = dynamic_cast<TEU30Envelope*>(envelope);
    if (!e20 && !e30)
        return;
    const QString country = e20 ? e20->Country : e30->Country;
    // Before 3.0 the procedure tracking numbers are a list of their own; from
    // 3.0 on they are the envelope's application numbers.
    QStringList numberList = e20 ? e20->ApplicationNumbers : e30->ApplicationNumbers;
    if (e20)
        for (const QString& t : e20->TrackingNumbers)
            if (!numberList.contains(t))
                numberList << t;
    QString tail = SeqNumberOf(envelope);
    const QString numbers = numberList.join(QLatin1Char(','));
    // Sequence 0002 with numbers A and B gives "0002-A,B"; without a sequence the numbers stand
    // alone.
    if (!IsBlank(numbers))
        tail = tail.isEmpty() ? numbers : tail + QLatin1Char('-') + numbers;
    QString first = GetDestinationCodeValue(country);
    if (!tail.isEmpty())
        first += QLatin1Char(' ') + tail;
    // A TEU30Envelope may come without a Submission; the type is then empty and left out of the
    // row.
    const QString type = e20 ? e20->SubmissionType : (e30->Submission ? e30->Submission->SubType : QString());
    const QString procedure = e20 ? e20->ProcedureType : e30->ProcedureType;
    if (!type.isEmpty())
        first += QLatin1Char(' ') + GetEUSubmissionTypeDisplay(type);
    if (!procedure.isEmpty())
        first += QStringLiteral(", ") + GetProcedureTypeValue(procedure);
    SetText(c.LblTop01, first);
    // For EU the second label holds the ATC codes instead of a date. Without codes it is empty,
    // and FitToBar gives it no width.
    SetText(c.LblTop02, e20 && !e20->Atcs.isEmpty()
                            ? Str("ectd.atc") + QStringLiteral(": ") + e20->Atcs.join(QLatin1Char(','))
                            : QString());
    for (QWidget* w : {static_cast<QWidget*>(c.LblTop01), static_cast<QWidget*>(c.LblTop02),
                       static_cast<QWidget*>(c.LblTop03), c.rzmbTools})
        w->show();
    c.LblTop04->hide();
    // Starts 50 pixels after the wider label: with both at 70, widths of 200 and 300 give 70 + 300
    // + 50 = 420. The title must therefore have its text before this method runs.
    if (c.LblTop03->width() < c.LblTop01->width())
        PlaceDate(c.LblTop01->x() + c.LblTop01->width() + 50);
    else
        PlaceDate(c.LblTop03->x() + c.LblTop03->width() + 50);
}

void TTopLineInfo::SetupToplineInfoCH(TCHEnvelope* envelope)
{
    if (!envelope)
        return;
    ImageLeftForEnvelope();
    QString first = envelope->ECTDSequence;
    const QString numbers = envelope->ApplicationNumbers.join(QLatin1Char(','));
    // Numbers 111 and 222 with sequence 0003 give "111,222-0003"; the submission types follow,
    // each after a space.
    if (!IsBlank(numbers))
        first = numbers + QLatin1Char('-') + first;
    for (const QString& code : envelope->SubmissionType)
        first += QLatin1Char(' ') + GetCHSubmissionTypesDisplay(code);
    SetText(c.LblTop01, first);
    c.LblTop01->show();
    c.LblTop03->show();
    c.rzmbTools->show();
    c.LblTop02->clear();
    c.LblTop02->hide();
    c.LblTop04->hide();
}

void TTopLineInfo::SetTopLineFileInfo(const QString& path, bool orphaned)
{
    const TFitWhenDone fit{this};
    c.CbCountryList->hide();
    for (QLabel* l : {c.LblTop01, c.LblTop02, c.LblTop04}) {
        l->clear();
        l->hide();
    }
    c.LblTop03->show();
    c.rzmbTools->show();
    if (orphaned) {
        c.imgStatus->setPixmap(QPixmap(GetDocsDir() + QStringLiteral("images/exclamation.png")));
        MoveX(c.imgStatus, 70);
        c.imgStatus->show();
        SetTopLabelColour(c.LblTop03, Qt::red);
    } else {
        c.imgStatus->setPixmap(QPixmap());
        c.imgStatus->hide();
        SetTopLabelColour(c.LblTop03, QColor());
    }
    IPropertiesHost* host = PropertiesHost();
    // The default host answers 0, and the bar then keeps its width.
    if (host->ContentPageWidth() > 0) {
        int width = host->ContentPageWidth();
        // A bar that begins left of its parent's edge also spans the panels: 30 + 250 + 800 - 40 =
        // 1040 for thin panel, left pane, page and tool bar.
        if (c.PnlTopBar->x() < 0)
            width = host->ThinLeftPanelWidth() + host->LeftPaneWidth() + host->ContentPageWidth() -
                    host->MainToolBarWidth();
        // The resize can trigger a fit through the event filter while the texts are still old; the
        // fit at the end of the method settles the layout.
        c.PnlTopBar->resize(width, c.PnlTopBar->height());
    }
    MoveX(c.LblTop03, !c.imgStatus->isHidden() ? c.imgStatus->width() + 72 : 70);
    if (!c.CbCountryList->isHidden())
        MoveX(c.LblTop03, c.CbCountryList->x() + c.CbCountryList->width() + 10);

    if (orphaned) {
        SetText(c.LblTop03, Str("str.orphaned.file"));
    } else if (MainWindowServices()->IsHandShakeProtocol()) {
        // A temporary leaf carries the path, since the address is built from a leaf. The relative
        // path is filled only when a hook for it is set.
        TLeafInfo transient;
        transient.url = path;
        if (LifecycleHooks().GetRelativePathFromURL)
            transient.relativePath = LifecycleHooks().GetRelativePathFromURL(path);
        const QString address = GetLeafDocumentURL(&transient);
        // The same row as offline; the tool tip shows the whole address in lines.
        SetText(c.LblTop03, address);
        // Has to follow SetText, which clears this property.
        c.LblTop03->setProperty(kOwnTip, WrapAddress(address, host->ScreenWidth()));
    } else {
        SetText(c.LblTop03, path);
    }
}

void TTopLineInfo::SetTopLineStudyInfo(PItemNodeInfo node)
{
    TSTFLeafInfo* stf = node->STFLeafInfo;
    if (!stf)
        return;
    const TFitWhenDone fit{this};
    c.CbCountryList->hide();
    c.LblTop01->show();
    c.LblTop02->clear();
    c.LblTop02->hide();
    c.LblTop03->show();
    SetTopLabelColour(c.LblTop03, QColor());
    c.LblTop04->hide();
    c.rzmbTools->show();
    // Shown again below only when the linked leaf is replaced or deleted.
    c.imgStatus->hide();

    const QString first = Str("str.study") + QStringLiteral(": <") + stf->STFStudyID + QStringLiteral("> ") + stf->STFTitle;
    const int ci = node->STFDocContentIndex;
    if (ci < 0 || ci >= stf->STFDocContentList.size()) {
        // No document content: the study row alone.
        SetText(c.LblTop01, first);
        SetText(c.LblTop03, QString());
        StandardPlacement();
        return;
    }
    const TSTFDocContent* content = stf->STFDocContentList[ci];
    // Used as it stands when the node has no valid file tag index.
    QString tag = QStringLiteral("Study Documents");
    const int ti = node->STFFileTagIndex;
    if (ti >= 0 && ti < content->STFFileTagList.size()) {
        const TSTFFileTag* ft = content->STFFileTagList[ti];
        // The type "Study Documents" shows the bare name; another type is put in front, so type
        // "us" gives "[us] " and the name.
        tag = ft->InfoType == QLatin1String("Study Documents")
                  ? ft->Name
                  : QLatin1Char('[') + ft->InfoType + QStringLiteral("] ") + ft->Name;
    }
    QString doc;
    // The content's own title wins; the linked leaf's title stands in for a blank one, and without
    // either the text stays empty.
    if (!IsBlank(content->title))
        doc = content->title;
    else if (content->LinkLeafInfo)
        doc = content->LinkLeafInfo->title;
    // Only the first property is looked at. With InfoType "us" and value "01" it adds " ([us]
    // site-identifier: 01)".
    if (!content->STFPropertyList.isEmpty() && content->STFPropertyList.first() &&
        content->STFPropertyList.first()->Name == QLatin1String("site-identifier")) {
        const TSTFProperty* p = content->STFPropertyList.first();
        doc += QStringLiteral(" ([") + p->InfoType + QStringLiteral("] ") + p->Name + QStringLiteral(": ") +
               p->Value + QLatin1Char(')');
    }
    if (TLeafInfo* linked = content->LinkLeafInfo) {
        linked->Status = GetLeafLifecycleStatus(linked);
        if (linked->Status == lcsReplaced || linked->Status == lcsDeleted) {
            SetTopLabelColour(c.LblTop03, Qt::red);
            c.imgStatus->setPixmap(PropertiesHost()->TreeImage(linked->Status));
            MoveX(c.imgStatus, 70);
            c.imgStatus->show();
        }
    }
    SetText(c.LblTop01, first);
    SetText(c.LblTop03, tag + QStringLiteral(": ") + doc);
    // Comes last because the rows shift right when the image was shown just above.
    StandardPlacement();
}
