// The workbook itself, written with libxlsxwriter into a scratch folder and then saved over the
// chosen path as a whole.
#include "common/safe_save.h"
#include "exchange/char_file_name.h"
#include "exchange/excel_export.h"
#include "exchange/export_cells.h"
#include "exchange/zip_parts_check.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <xlsxwriter.h>

#ifdef Q_OS_UNIX
#include <clocale>
#include <locale.h>
#endif

namespace taldor {

namespace {

const char SHEET_NAME[] = "Товары";

// Pixels per character of the workbook's default font: a width of N characters is stored as
// N when set as 7 * N pixels (libxlsxwriter adds the cell padding to widths given in characters).
constexpr int PIXELS_PER_CHARACTER = 7;

// libxlsxwriter prints numbers with printf, which follows the numeric locale; the workbook
// needs a decimal point whatever the user's locale is. Holds the C numeric locale for this
// thread while it lives.
class CNumericLocale {
public:
#ifdef Q_OS_UNIX
    CNumericLocale()
        : m_c_locale(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))),
          m_previous(m_c_locale != nullptr ? uselocale(m_c_locale) : nullptr) {}
    ~CNumericLocale() {
        if (m_c_locale != nullptr) {
            uselocale(m_previous);
            freelocale(m_c_locale);
        }
    }
#endif
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
#ifdef Q_OS_UNIX
    locale_t m_c_locale;
    locale_t m_previous;
#endif
};

// A libxlsxwriter workbook, closed (and so written) once; closed anyway when left early.
class Workbook {
public:
    Workbook(const QByteArray& file, const QByteArray& scratch_folder) : m_scratch_folder(scratch_folder) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to a scratch file as they are written
        options.tmpdir = m_scratch_folder.data();
        m_book = workbook_new_opt(file.constData(), &options);
        if (m_book == nullptr) {
            throw WorkbookWriteError("The workbook could not be created.");
        }
    }
    ~Workbook() {
        if (m_book != nullptr) {
            workbook_close(m_book);
        }
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_worksheet* add_sheet(const char* name) {
        lxw_worksheet* sheet = workbook_add_worksheet(m_book, name);
        if (sheet == nullptr) {
            throw WorkbookWriteError("The worksheet could not be added.");
        }
        return sheet;
    }

    void close() {
        const lxw_error error = workbook_close(m_book);
        m_book = nullptr;
        check(error);
    }

    static void check(lxw_error error) {
        if (error != LXW_NO_ERROR) {
            throw WorkbookWriteError(lxw_strerror(error));
        }
    }

private:
    QByteArray m_scratch_folder;
    lxw_workbook* m_book = nullptr;
};

void write_text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const QString& text) {
    // Empty text leaves the cell empty, as other writers do.
    if (!text.isEmpty()) {
        Workbook::check(worksheet_write_string(sheet, row, column, text.toUtf8().constData(), nullptr));
    }
}

void write_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const ExportCell& cell) {
    if (!cell.is_number) {
        write_text(sheet, row, column, *cell.text);
    } else if (std::isfinite(cell.number)) {
        Workbook::check(worksheet_write_number(sheet, row, column, cell.number, nullptr));
    }
}

// Writes the sheet and sets the column widths.
void write_sheet(lxw_worksheet* sheet, const std::vector<ExportColumn>& columns,
                 const std::vector<ProductRowData>& rows) {
    worksheet_freeze_panes(sheet, 1, 0);
    std::vector<int> longest(columns.size(), 0);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        write_text(sheet, 0, static_cast<lxw_col_t>(c), columns[c].header);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto sheet_row = static_cast<lxw_row_t>(r + 1);
        if (r + 1 >= LXW_ROW_MAX) {
            Workbook::check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const ExportCell cell = export_cell(columns[c].column, rows[r]);
            write_cell(sheet, sheet_row, static_cast<lxw_col_t>(c), cell);
            longest[c] = std::max(longest[c], export_cell_length(cell));
        }
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int width = export_column_width(character_count(columns[c].header), longest[c]);
        const auto column = static_cast<lxw_col_t>(c);
        Workbook::check(worksheet_set_column_pixels(
            sheet, column, column, static_cast<uint32_t>(width * PIXELS_PER_CHARACTER), nullptr));
    }
}

// The bytes of the workbook libxlsxwriter wrote. It does not report every failed write (a full
// disk can leave a part of it cut short inside a well-formed archive), so every part is checked.
QByteArray read_written_workbook(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw WorkbookWriteError(file.errorString().toStdString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw WorkbookWriteError(file.errorString().toStdString());
    }
    if (!zip_parts_complete(bytes)) {
        throw WorkbookWriteError("The workbook could not be written completely (is the disk full?).");
    }
    return bytes;
}

} // namespace

void write_products_workbook(const QString& path, const std::vector<ExportColumn>& columns,
                             const std::vector<ProductRowData>& rows) {
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        throw WorkbookWriteError(scratch.errorString().toStdString());
    }
    const QString scratch_file = scratch.filePath(QStringLiteral("export.xlsx"));
    {
        const CNumericLocale numeric_locale;
        Workbook book(char_file_name(scratch_file, XLSXWRITER_FILE_NAMES),
                      char_file_name(scratch.path(), XLSXWRITER_FILE_NAMES));
        write_sheet(book.add_sheet(SHEET_NAME), columns, rows);
        book.close();
    }
    const QString error = save_file_atomically(path, read_written_workbook(scratch_file));
    if (!error.isEmpty()) {
        throw WorkbookWriteError(error.toStdString());
    }
}

} // namespace taldor
