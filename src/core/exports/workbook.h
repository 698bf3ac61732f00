#pragma once

// A small owner of one libxlsxwriter workbook with one sheet whose cells are
// all in the text number format ("@").

#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class TTextWorkbook
{
public:
    explicit TTextWorkbook(const QString& fileName);
    ~TTextWorkbook(); // discards an unsaved workbook
    TTextWorkbook(const TTextWorkbook&) = delete;
    TTextWorkbook& operator=(const TTextWorkbook&) = delete;

    // False when the workbook could not be created.
    bool IsOpen() const { return m_sheet != nullptr; }
    // Row and column from 0. False (and Error set) when the cell cannot be written.
    bool Write(int row, int column, const QString& text);
    // Merges the cells of rows and columns first..last (from 0) holding the text.
    bool Merge(int firstRow, int firstColumn, int lastRow, int lastColumn, const QString& text);
    // The width of a column in characters.
    void SetColumnWidth(int column, double width);
    // Writes the file; false with Error set when that fails.
    bool Save();
    QString Error() const { return m_error; }

private:
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_text = nullptr;
    QString m_fileName;
    QString m_error;
};
