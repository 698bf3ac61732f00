/*
 * Builds a workbook whose single sheet holds text, so a value such as 0001 keeps its zeros. The
 * constructor creates book, format and sheet, the cell methods work on that sheet, and Save writes
 * the file and ends the object's use. m_sheet doubles as the usable flag: it is null after a
 * failed construction and after Save, and the cell methods test it first. A failing library call
 * leaves its message in m_error, which a later success does not clear.
 */
#include "core/exports/workbook.h"

#include <QFile>

#include <xlsxwriter.h>

TTextWorkbook::TTextWorkbook(const QString& fileName) : m_fileName(fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    m_book = workbook_new(name.constData());
    if (!m_book) {
        m_error = QStringLiteral("Cannot create the workbook ") + fileName;
        return;
    }
    m_text = workbook_add_format(m_book);
    if (m_text)
        format_set_num_format_index(m_text, 49); // built-in "@"
    m_sheet = workbook_add_worksheet(m_book, nullptr);
    if (!m_sheet || !m_text) {
        // The book stays allocated here and the destructor frees it; the null sheet is what makes
        // IsOpen false.
        m_sheet = nullptr;
        m_error = QStringLiteral("Cannot create the worksheet of ") + fileName;
        return;
    }
    // Every cell of the sheet in the text format.
    worksheet_set_column(m_sheet, 0, LXW_COL_MAX - 1, LXW_DEF_COL_WIDTH, m_text);
}

TTextWorkbook::~TTextWorkbook()
{
    // An unsaved workbook is freed without writing anything.
    if (m_book)
        lxw_workbook_free(m_book);
}

bool TTextWorkbook::Write(int row, int column, const QString& text)
{
    if (!m_sheet)
        return false;
    const QByteArray utf8 = text.toUtf8();
    // An index of -1 turns into the largest unsigned value, which is beyond the sheet's limits, so
    // the library returns an error.
    const lxw_error err = worksheet_write_string(m_sheet, static_cast<lxw_row_t>(row),
                                                 static_cast<lxw_col_t>(column), utf8.constData(), m_text);
    if (err != LXW_NO_ERROR) {
        // Counts from 1 for the reader: a failure at row 0, column 2 is reported as (1, 3).
        m_error = QStringLiteral("Cannot write cell (%1, %2): %3")
                      .arg(row + 1)
                      .arg(column + 1)
                      .arg(QString::fromUtf8(lxw_strerror(err)));
        return false;
    }
    return true;
}

bool TTextWorkbook::Merge(int firstRow, int firstColumn, int lastRow, int lastColumn, const QString& text)
{
    if (!m_sheet)
        return false;
    const QByteArray utf8 = text.toUtf8();
    // The library refuses a range of one cell, so such a call ends in the error branch.
    const lxw_error err = worksheet_merge_range(m_sheet, static_cast<lxw_row_t>(firstRow),
                                                static_cast<lxw_col_t>(firstColumn), static_cast<lxw_row_t>(lastRow),
                                                static_cast<lxw_col_t>(lastColumn), utf8.constData(), m_text);
    if (err != LXW_NO_ERROR) {
        m_error = QStringLiteral("Cannot merge cells: ") + QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    return true;
}

void TTextWorkbook::SetColumnWidth(int column, double width)
{
    // The text format is passed again because setting a column replaces its format as well as its
    // width.
    if (m_sheet)
        worksheet_set_column(m_sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width, m_text);
}

bool TTextWorkbook::Save()
{
    if (!m_book)
        return false;
    // workbook_close frees the book and its sheet even when writing fails, so both pointers are
    // cleared before the error is examined. Otherwise the destructor would free the book a second
    // time.
    const lxw_error err = workbook_close(m_book);
    m_book = nullptr;
    m_sheet = nullptr;
    if (err != LXW_NO_ERROR) {
        m_error = QStringLiteral("Cannot save the workbook ") + m_fileName + QStringLiteral(": ") +
                  QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    return true;
}
