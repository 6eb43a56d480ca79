#pragma once

#include <QDateTime>
#include <QString>

#include <map>
#include <memory>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace db {
class Query;
}

// Office Open XML workbooks over libxlsxwriter.
namespace xlsx {

class Workbook;

class Sheet {
public:
    void writeText(int row, int col, const QString& text, lxw_format* format = nullptr);
    void writeNumber(int row, int col, double value, lxw_format* format = nullptr);
    void writeDateTime(int row, int col, const QDateTime& value, lxw_format* format);
    void writeBoolean(int row, int col, bool value);
    void setColumnWidth(int col, double width);
    lxw_worksheet* handle() const { return sheet_; }

private:
    friend class Workbook;
    Sheet(Workbook& book, lxw_worksheet* sheet)
        : book_(&book)
        , sheet_(sheet) {}
    void check(int error) const;
    Workbook* book_;
    lxw_worksheet* sheet_;
};

// A workbook written to a temporary file beside its path and renamed over it by save(), so a
// failed export never leaves a partial file. Rows are written in order (constant memory).
class Workbook {
public:
    explicit Workbook(const QString& path);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    Sheet addSheet(const QString& name);
    // A cell format by Excel number format ("" for the bold header format).
    lxw_format* format(const QString& numberFormat, bool bold = false);
    // Closes the workbook and puts it at its path; throws core::Error with the cause.
    void save();

private:
    friend class Sheet;
    QString path_;
    QString temp_;
    lxw_workbook* book_ = nullptr;
    std::map<std::pair<QString, bool>, lxw_format*> formats_;
    bool saved_ = false;
};

// The Excel number format of a display picture (",0.00" -> "#,##0.00"); empty when none.
QString excelNumberFormat(const QString& picture);

// A field written to a sheet, under this caption (the field's display label when empty).
struct Column {
    QString field;
    QString caption;
};

struct DatasetOptions {
    int columns = 0;            // the first N fields (0: all)
    bool widenColumns = false;  // widen columns to their labels and values
    std::vector<Column> fields; // these fields in this order instead (unknown names are left out)
};

// Writes a dataset to a sheet: labels in row 1, one row per record from row 2, each cell typed by
// its field's type (numbers, date-times, booleans; text otherwise); nulls leave cells empty.
// Rows are read by index: the dataset's current row does not move.
void writeDataset(Workbook& book, Sheet& sheet, const db::Query& query, const DatasetOptions& options = {});

} // namespace xlsx
