#pragma once

// The image lists of the submission trees, drawn in code: one table per list
// maps an image index to its picture.
//
// ImageListTree: node icons (sections, sequences, documents by kind, study
// groups, metadata), the lifecycle icons at the index of each leaf lifecycle
// code (6, 8, 9, 10, 16, 17, 18, 21) and the region flags (39 .. 62).
// ImageListNotes: the review marks (4 need attention, 5 QC pass, 8 approved)
// and the notes tree's pictures (0/1 note and reply, 26/27 closed ones, 22 page
// group, 23 document level, 6/7 sequence, 9/30 section, 10-21 document kinds,
// 28/29 study composites).

#include <QIcon>
#include <QList>
#include <QString>

// Number of pictures in each list.
inline constexpr int ImageListTreeCount = 63;
inline constexpr int ImageListNotesCount = 31;
// ilFiltersEx: modules 1-5 shown / hidden / partly shown (0-14), reverse 15, filter off 16, on 17.
inline constexpr int ImageListFiltersExCount = 18;
// ImageListStudy: 0 clinical, 1 nonclinical (the Studies list's study types).
inline constexpr int ImageListStudyCount = 2;
// ImageListReguAct: 0 a regulatory activity (the Regulatory Activities window's rows).
inline constexpr int ImageListReguActCount = 1;
// The review filter buttons (not reviewed, has notes, has tasks, mine, approved): up 0-4, down 5-9.
inline constexpr int ImageListReviewFiltersCount = 10;

// Indexes of ImageListTree the tree handlers use by name.
namespace TreeImage {
inline constexpr int SectionClosed = 0;
inline constexpr int SectionOpen = 1;
inline constexpr int Pdf = 2;
inline constexpr int Word = 3;
inline constexpr int Xml = 4;
inline constexpr int Sas = 5;
inline constexpr int LcDeleted = 6;
inline constexpr int LcAppended = 8;
inline constexpr int LcAppendAppended = 9;
inline constexpr int LcAppendLeaf = 10;
inline constexpr int Archive = 11;
inline constexpr int OtherFile = 12;
inline constexpr int Text = 15;
inline constexpr int LcReplaced = 16;
inline constexpr int LcReplaceLeaf = 17;
inline constexpr int LcDeleteLeaf = 18;
inline constexpr int ChecksumVerified = 19;
inline constexpr int ChecksumNotVerified = 20;
inline constexpr int LcCurrent = 21;
inline constexpr int Html = 22;
inline constexpr int Excel = 23;
inline constexpr int Jpeg = 24;
inline constexpr int Gif = 25;
inline constexpr int Png = 26;
inline constexpr int SequenceClosed = 27;
inline constexpr int SequenceOpen = 28;
inline constexpr int StudyGroup = 30;
inline constexpr int StudyTaggingFile = 38;
inline constexpr int NodeExtensionClosed = 46;
inline constexpr int NodeExtensionOpen = 47;
inline constexpr int FlagEUCroatia = 48;
inline constexpr int StudyGroupM4 = 51;
inline constexpr int CrossReferenceLeaf = 52;
inline constexpr int MetaData = 53;
} // namespace TreeImage

// The folder view's own list: ImageListTree with 48 and 49 drawn as a closed
// and an open folder (48 is a flag in ImageListTree).
namespace FolderViewImage {
inline constexpr int FolderClosed = 48;
inline constexpr int FolderOpen = 49;
} // namespace FolderViewImage

namespace NotesImage {
inline constexpr int NeedAttention = 4;
inline constexpr int QCPass = 5;
inline constexpr int Approved = 8;
} // namespace NotesImage

// What one entry of a list shows.
struct TImageEntry
{
    int Index = -1;
    QString Name; // what the picture stands for ("pdf", "flag us", ...)
};

// The tables (index order; every index below the count has an entry).
const QList<TImageEntry>& ImageListTreeTable();
const QList<TImageEntry>& ImageListNotesTable();
const QList<TImageEntry>& ImageListFiltersExTable();
const QList<TImageEntry>& ImageListStudyTable();
const QList<TImageEntry>& ImageListReguActTable();
const QList<TImageEntry>& ImageListReviewFiltersTable();

// The pictures, 16 x 16, built once (needs a QGuiApplication).
const QList<QIcon>& ImageListTree();
const QList<QIcon>& ImageListNotes();
const QList<QIcon>& ImageListFiltersEx();
const QList<QIcon>& ImageListFolderView();
const QList<QIcon>& ImageListStudy();
const QList<QIcon>& ImageListReguAct();
const QList<QIcon>& ImageListReviewFilters();
// The section attributes list's images: 0 section, 1 section open, 2
// sequence group, 3 group open (the tree list's section and sequence icons).
const QList<QIcon>& ImageSectionAttr();
