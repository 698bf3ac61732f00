#pragma once

// The two-row information line above the content tabs: the sequence of the
// active document, its title and lifecycle image, or a bare file's path, or a
// study document's study and file tag. The controls belong to the main window;
// this object only fills and places them.
//
// Every call sets or hides every row: nothing of a previous document stays on
// screen when the next one has no value for it.
//
// The controls sit in two rows at fixed places (no layout manager), the same
// in online and offline mode; after every update, and whenever the bar is
// resized, the labels are fitted to the bar: a label never runs past the bar
// or over the date row, and a text that does not fit is drawn elided, with
// the whole text as its tool tip.

#include "core/model/defineunit.h"

#include <QObject>
#include <QString>

class QComboBox;
class QLabel;
class QWidget;
class TCHEnvelope;
class TEnvelopeRecord;

struct TTopLineControls
{
    QWidget* PnlTopBar = nullptr;
    QLabel* LblTop01 = nullptr;
    QLabel* LblTop02 = nullptr;
    QLabel* LblTop03 = nullptr;
    QLabel* LblTop04 = nullptr;
    QLabel* imgStatus = nullptr;
    QComboBox* CbCountryList = nullptr;
    QWidget* rzmbTools = nullptr;
};

class TTopLineInfo : public QObject
{
public:
    // All controls must be set; CbCountryList's selection change is bound here.
    explicit TTopLineInfo(const TTopLineControls& controls, QObject* parent = nullptr);

    void SetTopLineInfo(PItemNodeInfo node);
    void SetTopLineFileInfo(const QString& path, bool orphaned);
    void SetTopLineStudyInfo(PItemNodeInfo node);
    void SetTopLineEUInfo(PItemNodeInfo node, TSubmissionInfo* subm);
    void SetTopLineEUEnvelopes(PItemNodeInfo node, TSubmissionInfo* subm);
    // First row from one EU 2.0 or 3.0 envelope.
    void SetTopLineInfoEu(TEnvelopeRecord* envelope);
    // First row from one Swiss envelope.
    void SetupToplineInfoCH(TCHEnvelope* envelope);
    void CbCountryListChange();

    const TTopLineControls& Controls() const { return c; }

    // Places the rows and fits the labels to the bar's width (see above).
    void FitToBar();
    // True when the label's text is drawn shortened.
    static bool IsElided(const QLabel* label);

    // Gap in pixels between the first row and the date, by region; -1 when
    // the region places no date.
    static int DateGap(const QString& region);
    // True when a us sequence of this module-1 version shows no date: the
    // version read as a number ("." as the point, whatever the locale) is 3.3
    // or more; a text that is no number counts as 0.
    static bool IsUS33OrLater(const QString& m1Version);
    // True when the EU line takes the version: before "3.0" in ordinal text
    // order, or "3.0", "3.0.1", "3.0.2".
    static bool IsEUTopLineVersion(const QString& m1Version);
    // The online address cut into lines of Trunc(screenWidth * 115 / 1280)
    // characters, each followed by CR LF, then the rest.
    static QString WrapAddress(const QString& address, int screenWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HideAll();
    void HideRows();
    void StandardPlacement();
    void SetText(QLabel* label, const QString& text);
    int ImageLeftForEnvelope();
    QString TitleLine(const TLeafInfo* leaf) const;
    void PlaceDate(int x);

    TTopLineControls c;
    // Where the date row wants to start; FitToBar may move it left.
    int m_dateX = 0;
};

// Colour of a top-line label: red, fuchsia, or the default (invalid colour).
void SetTopLabelColour(QLabel* label, const QColor& colour);
