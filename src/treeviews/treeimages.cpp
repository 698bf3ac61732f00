/*
 * Paints small square icons in code and hands them out as indexed lists, with a parallel list of
 * names for most of them. Static tables pair a slot number with a name, shape, colour and label;
 * one template paints a table's rows into icons and another copies their names, both by slot
 * number, so a name and its icon share an index. Each public function builds its list on the first
 * call, keeps it in a function-local static and returns a reference to that same list afterwards.
 * The folder view and section lists are made from the tree icons, so asking for them first builds
 * the tree icons too. Painting uses QPixmap, so the GUI application object must exist before an
 * icon list is first requested.
 */
#include "treeviews/treeimages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Shapes that differ only in a detail, such as Folder and FolderOpen, share one case in Paint.
// That switch has no default, so a value added here without a case gives a fully transparent
// picture.
enum class TShape { Blank, Folder, FolderOpen, Document, Lifecycle, Flag, Sequence, SequenceOpen, Study, Metadata, Mark,
                    ModuleShown, ModuleHidden, ModulePartly, Reverse, Funnel, FunnelOn };

// One row of a picture table. Rows are placed by Index, not by their position in the table, so a
// table may leave gaps: the eighth row of kTree has Index 8 because slot 7 is not listed.
struct TPicture
{
    // Must be at least 0 and below the count passed to Table and Icons, since both use it directly
    // as a list subscript. If two rows had the same Index, the later one would win.
    int Index;
    const char* Name;
    TShape Shape;
    // Alpha, red, green, blue from the high byte down: 0xffe0b040 is opaque with red 224, green
    // 176, blue 64. The alpha byte counts, so a colour written without it would be fully
    // transparent.
    QRgb Colour;
    // UTF-8 text. Folder, sequence, reverse and funnel shapes ignore it, so their rows leave it
    // empty.
    const char* Label; // a few letters drawn on the picture
};

// ImageListTree. Indexes not listed are blank pictures.
const TPicture kTree[] = {
    {0, "section", TShape::Folder, 0xffe0b040, ""},
    {1, "section open", TShape::FolderOpen, 0xffe0b040, ""},
    {2, "pdf", TShape::Document, 0xffc62828, "PDF"},
    {3, "word", TShape::Document, 0xff1e5bb8, "W"},
    {4, "xml", TShape::Document, 0xff6a1b9a, "<>"},
    {5, "sas transport", TShape::Document, 0xff00796b, "S"},
    {6, "lifecycle deleted", TShape::Lifecycle, 0xffb71c1c, "x"},
    {8, "lifecycle appended", TShape::Lifecycle, 0xff1565c0, "+"},
    {9, "lifecycle append appended", TShape::Lifecycle, 0xff0d47a1, "+"},
    {10, "lifecycle append", TShape::Lifecycle, 0xff42a5f5, "A"},
    {11, "archive", TShape::Document, 0xff795548, "Z"},
    {12, "other file", TShape::Document, 0xff757575, ""},
    {15, "text", TShape::Document, 0xff455a64, "T"},
    {16, "lifecycle replaced", TShape::Lifecycle, 0xff9e9e9e, "r"},
    {17, "lifecycle replace", TShape::Lifecycle, 0xffef6c00, "R"},
    {18, "lifecycle delete", TShape::Lifecycle, 0xffd32f2f, "D"},
    {19, "checksum verified", TShape::Mark, 0xff2e7d32, "\xe2\x9c\x93"},
    {20, "checksum not verified", TShape::Mark, 0xffc62828, "\xe2\x9c\x97"},
    {21, "lifecycle current", TShape::Lifecycle, 0xff2e7d32, "N"},
    {22, "html", TShape::Document, 0xffe65100, "H"},
    {23, "excel", TShape::Document, 0xff1b5e20, "X"},
    {24, "jpeg", TShape::Document, 0xff8e24aa, "J"},
    {25, "gif", TShape::Document, 0xff5e35b1, "G"},
    {26, "png", TShape::Document, 0xff3949ab, "P"},
    {27, "sequence", TShape::Sequence, 0xff546e7a, ""},
    {28, "sequence open", TShape::SequenceOpen, 0xff546e7a, ""},
    {30, "study group", TShape::Study, 0xff00838f, "S"},
    {38, "study tagging file", TShape::Document, 0xff00838f, "STF"},
    {39, "flag us", TShape::Flag, 0xff1a237e, "US"},
    {40, "flag eu", TShape::Flag, 0xff0d47a1, "EU"},
    {41, "flag ca", TShape::Flag, 0xffc62828, "CA"},
    {42, "flag jp", TShape::Flag, 0xffd50000, "JP"},
    {44, "flag ch", TShape::Flag, 0xffd32f2f, "CH"},
    {45, "flag tw", TShape::Flag, 0xff1565c0, "TW"},
    {46, "node extension", TShape::Folder, 0xff8bc34a, ""},
    {47, "node extension open", TShape::FolderOpen, 0xff8bc34a, ""},
    {48, "flag eu croatia", TShape::Flag, 0xff283593, "HR"},
    {51, "study group module 4", TShape::Study, 0xff6d4c41, "4"},
    {52, "cross-reference document", TShape::Document, 0xffad1457, "CR"},
    {53, "metadata", TShape::Metadata, 0xff607d8b, "i"},
    {54, "flag gc", TShape::Flag, 0xff4e342e, "GC"},
    {55, "flag za", TShape::Flag, 0xff2e7d32, "ZA"},
    {57, "flag au", TShape::Flag, 0xff0d47a1, "AU"},
    {58, "flag th", TShape::Flag, 0xff283593, "TH"},
    {59, "flag cn", TShape::Flag, 0xffc62828, "CN"},
    {60, "flag jo", TShape::Flag, 0xff212121, "JO"},
    {61, "flag kr", TShape::Flag, 0xff37474f, "KR"},
    {62, "flag eaeu", TShape::Flag, 0xff1565c0, "EA"},
};

// ImageListStudy: the study types of the Studies list.
const TPicture kStudy[] = {
    {0, "clinical study", TShape::Study, 0xff00838f, "C"},
    {1, "nonclinical study", TShape::Study, 0xff6d4c41, "N"},
};

// ImageListReguAct: the rows of the Regulatory Activities window.
const TPicture kReguAct[] = {
    {0, "regulatory activity", TShape::Study, 0xff2e7d32, "RA"},
};

// The review filter buttons, up (grey) and down.
const TPicture kReviewFilters[] = {
    {0, "not reviewed", TShape::Mark, 0xff9e9e9e, "?"}, {1, "has notes", TShape::Mark, 0xff9e9e9e, "N"},
    {2, "has tasks", TShape::Mark, 0xff9e9e9e, "T"},    {3, "mine", TShape::Mark, 0xff9e9e9e, "M"},
    {4, "approved", TShape::Mark, 0xff9e9e9e, "A"},     {5, "not reviewed on", TShape::Mark, 0xffef6c00, "?"},
    {6, "has notes on", TShape::Mark, 0xfff9a825, "N"}, {7, "has tasks on", TShape::Mark, 0xff6a1b9a, "T"},
    {8, "mine on", TShape::Mark, 0xff2e7d32, "M"},      {9, "approved on", TShape::Mark, 0xff1565c0, "A"},
};

// ilFiltersEx: per module shown, hidden, partly shown; reverse; filter off and on.
const TPicture kFilters[] = {
    {0, "m1 shown", TShape::ModuleShown, 0xff1565c0, "1"},    {1, "m1 hidden", TShape::ModuleHidden, 0xff1565c0, "1"},
    {2, "m1 partly", TShape::ModulePartly, 0xff1565c0, "1"},  {3, "m2 shown", TShape::ModuleShown, 0xff6a1b9a, "2"},
    {4, "m2 hidden", TShape::ModuleHidden, 0xff6a1b9a, "2"},  {5, "m2 partly", TShape::ModulePartly, 0xff6a1b9a, "2"},
    {6, "m3 shown", TShape::ModuleShown, 0xff2e7d32, "3"},    {7, "m3 hidden", TShape::ModuleHidden, 0xff2e7d32, "3"},
    {8, "m3 partly", TShape::ModulePartly, 0xff2e7d32, "3"},  {9, "m4 shown", TShape::ModuleShown, 0xffef6c00, "4"},
    {10, "m4 hidden", TShape::ModuleHidden, 0xffef6c00, "4"}, {11, "m4 partly", TShape::ModulePartly, 0xffef6c00, "4"},
    {12, "m5 shown", TShape::ModuleShown, 0xffc62828, "5"},   {13, "m5 hidden", TShape::ModuleHidden, 0xffc62828, "5"},
    {14, "m5 partly", TShape::ModulePartly, 0xffc62828, "5"}, {15, "reverse", TShape::Reverse, 0xff455a64, ""},
    {16, "filter off", TShape::Funnel, 0xff78909c, ""},       {17, "filter on", TShape::FunnelOn, 0xffe65100, ""},
};

// ImageListNotes.
const TPicture kNotes[] = {
    {0, "note", TShape::Document, 0xfff9a825, "N"},
    {1, "reply", TShape::Document, 0xff8d6e63, "R"},
    {4, "need attention", TShape::Mark, 0xffef6c00, "!"},
    {5, "qc pass", TShape::Mark, 0xff2e7d32, "\xe2\x9c\x93"},
    {6, "sequence", TShape::Sequence, 0xff546e7a, ""},
    {7, "sequence open", TShape::SequenceOpen, 0xff546e7a, ""},
    {8, "approved", TShape::Mark, 0xff1565c0, "A"},
    {9, "section open", TShape::FolderOpen, 0xffe0b040, ""},
    {10, "pdf", TShape::Document, 0xffc62828, "PDF"},
    {11, "word", TShape::Document, 0xff1e5bb8, "W"},
    {12, "xml", TShape::Document, 0xff6a1b9a, "<>"},
    {13, "sas transport", TShape::Document, 0xff00796b, "S"},
    {14, "archive", TShape::Document, 0xff795548, "Z"},
    {15, "text", TShape::Document, 0xff455a64, "T"},
    {16, "html", TShape::Document, 0xffe65100, "H"},
    {17, "excel", TShape::Document, 0xff1b5e20, "X"},
    {18, "jpeg", TShape::Document, 0xff8e24aa, "J"},
    {19, "gif", TShape::Document, 0xff5e35b1, "G"},
    {20, "png", TShape::Document, 0xff3949ab, "P"},
    {21, "other file", TShape::Document, 0xff757575, ""},
    {22, "page group", TShape::Metadata, 0xff0277bd, "p"},
    {23, "document level", TShape::Metadata, 0xff00695c, "d"},
    {26, "closed note", TShape::Document, 0xff9e9e9e, "N"},
    {27, "closed reply", TShape::Document, 0xffbdbdbd, "R"},
    {28, "study module 4", TShape::Study, 0xff6d4c41, "4"},
    {29, "study", TShape::Study, 0xff00838f, "S"},
    {30, "section", TShape::Folder, 0xffe0b040, ""},
};

// Leaves its font and pen set on the painter, so a caller that draws an outline or line afterwards
// has to set its own pen first.
void DrawLabel(QPainter& p, const QRectF& r, const QString& label, QColor colour, int pixelSize)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // A pixel size, unlike a point size, keeps the letters in proportion to the fixed 16-pixel
    // picture whatever the screen resolution.
    f.setPixelSize(pixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, label);
}

// Most outlines lie on half coordinates because a one-pixel pen is centred on its path: an edge at
// 1.5 covers exactly the pixel from 1 to 2 and stays sharp, while an edge at 2 would be smeared
// over two pixels by the antialiasing.
QPixmap Paint(const TPicture& pic)
{
    // Every coordinate below is written for this size; changing it alone would leave the drawing
    // in the top left corner.
    QPixmap pm(16, 16);
    // A new pixmap has undefined content, so without this the area around the shape could show
    // garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = QColor::fromRgba(pic.Colour);
    // Some labels are escaped multi-byte characters, which have to be decoded as UTF-8 to appear
    // as one character.
    const QString label = QString::fromUtf8(pic.Label);
    switch (pic.Shape) {
    case TShape::Blank:
        break;
    case TShape::Folder:
    case TShape::FolderOpen: {
        p.setPen(c.darker(150));
        p.setBrush(c);
        QPainterPath tab;
        tab.addRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
        p.drawPath(tab);
        // Drawn after the tab, covering its lower part: the tab spans 3.5 to 6.5 and the body
        // starts at 5.5, so about two pixels of tab stay visible.
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 8.5), 1, 1);
        if (pic.Shape == TShape::FolderOpen) {
            p.setBrush(c.lighter(125));
            // The flap starts at the body's lower left corner and leans right, ending one pixel
            // beyond the body's right edge (15.5 against 14.5), which makes the folder look open.
            QPolygonF flap({QPointF(3.5, 8), QPointF(15.5, 8), QPointF(13.5, 14), QPointF(1.5, 14)});
            p.drawPolygon(flap);
        }
        break;
    }
    case TShape::Document: {
        p.setPen(QColor(120, 120, 120));
        p.setBrush(Qt::white);
        // The top right corner is cut off from (10.5, 1.5) to (13.5, 4.5), like a folded page.
        QPolygonF page({QPointF(3.5, 1.5), QPointF(10.5, 1.5), QPointF(13.5, 4.5), QPointF(13.5, 14.5),
                        QPointF(3.5, 14.5)});
        p.drawPolygon(page);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The coloured band is slightly wider than the page (2 to 14 against 3.5 to 13.5) and goes
        // on top of it, so the page outline does not run through the label.
        p.drawRect(QRectF(2, 8, 12, 6));
        // Without a label the plain band remains, as for "other file". Three letters such as "PDF"
        // get 5-pixel text, one or two such as "W" or "CR" get 6.
        if (!label.isEmpty())
            DrawLabel(p, QRectF(1, 7.5, 14, 7), label, Qt::white, label.size() > 2 ? 5 : 6);
        break;
    }
    case TShape::Lifecycle: {
        p.setPen(c.darker(140));
        p.setBrush(c);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        DrawLabel(p, QRectF(2, 2, 12, 12), label, Qt::white, 9);
        break;
    }
    case TShape::Flag: {
        p.setPen(c.darker(150));
        p.setBrush(c);
        p.drawRect(QRectF(0.5, 2.5, 15, 11));
        DrawLabel(p, QRectF(0, 2, 16, 12), label, Qt::white, 7);
        break;
    }
    case TShape::Sequence:
    case TShape::SequenceOpen: {
        p.setPen(c.darker(140));
        // The row's colour is used only for the outline and the lines; the fill alone tells open
        // (pale yellow) from closed (pale grey).
        p.setBrush(pic.Shape == TShape::SequenceOpen ? QColor(255, 236, 179) : QColor(236, 239, 241));
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        p.setPen(QPen(c, 1.2));
        for (int y : {5, 8, 11})
            p.drawLine(QPointF(4, y + 0.5), QPointF(12, y + 0.5));
        break;
    }
    case TShape::Study: {
        p.setPen(c.darker(140));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
        DrawLabel(p, QRectF(1.5, 1.5, 13, 13), label, Qt::white, 9);
        break;
    }
    case TShape::Metadata: {
        p.setPen(c.darker(140));
        p.setBrush(QColor(236, 239, 241));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        // The fill is pale here, so the label takes the row's colour instead of the white used on
        // the filled shapes.
        DrawLabel(p, QRectF(1.5, 2.5, 13, 11), label, c, 9);
        break;
    }
    case TShape::Mark: {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        DrawLabel(p, QRectF(1, 1, 14, 14), label, Qt::white, 10);
        break;
    }
    case TShape::ModuleShown:
    case TShape::ModuleHidden:
    case TShape::ModulePartly: {
        const bool hidden = pic.Shape == TShape::ModuleHidden;
        // A hidden module turns grey whatever its row's colour is, so the colour itself signals
        // that at least part of the module is shown.
        const QColor fill = hidden ? QColor(189, 189, 189) : c;
        p.setPen(fill.darker(140));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        // Lightens the lower right half with white at alpha 150 of 255, about 59 percent. It has
        // to come after the fill and before the label, otherwise it would be covered or would wash
        // out the letters.
        if (pic.Shape == TShape::ModulePartly) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 150));
            p.drawPolygon(QPolygonF({QPointF(14.5, 1.5), QPointF(14.5, 14.5), QPointF(1.5, 14.5)}));
        }
        // The tables hold just the module number; "1" is drawn as "M1".
        DrawLabel(p, QRectF(1.5, 1.5, 13, 13), QStringLiteral("M") + label, hidden ? QColor(97, 97, 97) : Qt::white, 7);
        // The strike comes last so that it crosses the label, and sets its own pen because
        // DrawLabel has changed the current one.
        if (hidden) {
            p.setPen(QPen(QColor(183, 28, 28), 1.5));
            p.drawLine(QPointF(3, 13), QPointF(13, 3));
        }
        break;
    }
    // Two opposite arrows, the upper pointing right and the lower left, each with only half a head
    // to save room.
    case TShape::Reverse: {
        p.setPen(QPen(c, 1.5));
        p.drawLine(QPointF(3, 5), QPointF(13, 5));
        p.drawLine(QPointF(10, 2.5), QPointF(13, 5));
        p.drawLine(QPointF(13, 11), QPointF(3, 11));
        p.drawLine(QPointF(6, 13.5), QPointF(3, 11));
        break;
    }
    case TShape::Funnel:
    case TShape::FunnelOn: {
        p.setPen(c.darker(140));
        // Off is a pale funnel with a coloured outline, on is filled with the row's colour.
        p.setBrush(pic.Shape == TShape::FunnelOn ? c : QColor(236, 239, 241));
        p.drawPolygon(QPolygonF({QPointF(1.5, 2.5), QPointF(14.5, 2.5), QPointF(9.5, 8.5), QPointF(9.5, 14),
                                 QPointF(6.5, 12.5), QPointF(6.5, 8.5)}));
        break;
    }
    }
    return pm;
}

// Makes count entries named "blank", then overwrites those the table lists, so slot 7 of the tree
// list keeps "blank". The count must exceed the largest Index: the notes table goes up to 30 and
// needs at least 31.
template <std::size_t N>
QList<TImageEntry> Table(const TPicture (&pics)[N], int count)
{
    QList<TImageEntry> table;
    for (int i = 0; i < count; ++i)
        table.append({i, QStringLiteral("blank")});
    for (const TPicture& pic : pics)
        table[pic.Index].Name = QString::fromUtf8(pic.Name);
    return table;
}

// Slots that no row lists keep a null QIcon, which draws nothing. They still have to exist, so
// that the later icons stay at the index their row states.
template <std::size_t N>
QList<QIcon> Icons(const TPicture (&pics)[N], int count)
{
    QList<QIcon> icons;
    for (int i = 0; i < count; ++i)
        icons.append(QIcon());
    for (const TPicture& pic : pics)
        icons[pic.Index] = QIcon(Paint(pic));
    return icons;
}

} // namespace

const QList<TImageEntry>& ImageListTreeTable()
{
    static const QList<TImageEntry> table = Table(kTree, ImageListTreeCount);
    return table;
}

const QList<TImageEntry>& ImageListNotesTable()
{
    static const QList<TImageEntry> table = Table(kNotes, ImageListNotesCount);
    return table;
}

const QList<QIcon>& ImageListTree()
{
    static const QList<QIcon> icons = Icons(kTree, ImageListTreeCount);
    return icons;
}

const QList<QIcon>& ImageListFolderView()
{
    static const QList<QIcon> icons = [] {
        // A copy of the tree list, which itself stays unchanged when two entries are replaced
        // below. The replacements are assigned, not appended, so both folder indexes must lie
        // within the tree list and hide whatever icon the tree has there.
        QList<QIcon> l = ImageListTree();
        const TPicture closed{FolderViewImage::FolderClosed, "folder", TShape::Folder, 0xffe0b040, ""};
        const TPicture open{FolderViewImage::FolderOpen, "folder open", TShape::FolderOpen, 0xffe0b040, ""};
        l[closed.Index] = QIcon(Paint(closed));
        l[open.Index] = QIcon(Paint(open));
        return l;
    }();
    return icons;
}

// Callers address this list by position: 0 and 1 are the closed and open section, 2 and 3 the
// closed and open sequence. The order in the initialiser must therefore not change.
const QList<QIcon>& ImageSectionAttr()
{
    static const QList<QIcon> icons = [] {
        const QList<QIcon>& tree = ImageListTree();
        return QList<QIcon>{tree[TreeImage::SectionClosed], tree[TreeImage::SectionOpen],
                            tree[TreeImage::SequenceClosed], tree[TreeImage::SequenceOpen]};
    }();
    return icons;
}

// Numbered independently of the tree list, even where the pictures match: "pdf" is 10 here and 2
// there, so an index of one list must not be used with the other.
const QList<QIcon>& ImageListNotes()
{
    static const QList<QIcon> icons = Icons(kNotes, ImageListNotesCount);
    return icons;
}

const QList<TImageEntry>& ImageListFiltersExTable()
{
    static const QList<TImageEntry> table = Table(kFilters, ImageListFiltersExCount);
    return table;
}

// Each module takes three slots, so its index is (module - 1) * 3 plus 0 for shown, 1 for hidden
// or 2 for partly shown: module 2 partly shown is 3 + 2 = 5.
const QList<QIcon>& ImageListFiltersEx()
{
    static const QList<QIcon> icons = Icons(kFilters, ImageListFiltersExCount);
    return icons;
}

const QList<TImageEntry>& ImageListReviewFiltersTable()
{
    static const QList<TImageEntry> table = Table(kReviewFilters, ImageListReviewFiltersCount);
    return table;
}

// The down picture of a button lies five slots after its up picture: "has tasks" is 2 and "has
// tasks on" is 7. A button added to the table would shift this distance.
const QList<QIcon>& ImageListReviewFilters()
{
    static const QList<QIcon> icons = Icons(kReviewFilters, ImageListReviewFiltersCount);
    return icons;
}

const QList<TImageEntry>& ImageListStudyTable()
{
    static const QList<TImageEntry> table = Table(kStudy, ImageListStudyCount);
    return table;
}

// The two colours repeat those of the tree's study group entries 30 and 51 as separate values, so
// a colour change has to be made in both tables to keep them alike.
const QList<QIcon>& ImageListStudy()
{
    static const QList<QIcon> icons = Icons(kStudy, ImageListStudyCount);
    return icons;
}

const QList<TImageEntry>& ImageListReguActTable()
{
    static const QList<TImageEntry> table = Table(kReguAct, ImageListReguActCount);
    return table;
}

const QList<QIcon>& ImageListReguAct()
{
    static const QList<QIcon> icons = Icons(kReguAct, ImageListReguActCount);
    return icons;
}
