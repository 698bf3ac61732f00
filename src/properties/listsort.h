#pragma once

// Column sorting of the report lists.

class QTreeWidget;

// Sorts the rows by the column in the order of CompareSizeTexts when inOrder
// is set, else the other way, then flips inOrder for the next click.
void SortRowsBySizeTexts(QTreeWidget* list, int column, bool& inOrder);
