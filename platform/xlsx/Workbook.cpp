/*
 * Exports query results to xlsx files through libxlsxwriter. A Workbook opens a temporary file
 * beside the target and hands out Sheet objects that write cells; save() closes the file and
 * renames it into place, and without save() the destructor deletes it. Error codes of the library
 * leave here as core::Error. writeDataset() fills a sheet from a query, going down row by row
 * because constant-memory mode flushes a row once a later one begins. Sheets and formats belong to
 * the library's workbook, so their pointers end with save().
 */
#include "platform/xlsx/Workbook.h"

#include "platform/core/Errors.h"
#include "platform/db/Query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace xlsx {

namespace {

// Beyond 15 digits a spreadsheet number loses digits: such integers are written as text.
constexpr qlonglong kLargestExactInteger = 999999999999999LL;

// Milliseconds travel in the fraction of the seconds: 12 s and 250 ms become 12.25.
lxw_datetime toLxw(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}

} // namespace

// ---------------------------------------------------------------- Sheet

void Sheet::check(int error) const {
    if (error != LXW_NO_ERROR)
        throw core::Error(QString::fromUtf8(lxw_strerror(lxw_error(error))));
}

// Row and column count from 0. The UTF-8 buffer is a temporary that lives until the call returns;
// a text over 32767 characters is refused by the library and ends in an exception.
void Sheet::writeText(int row, int col, const QString& text, lxw_format* format) {
    check(worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), format));
}

void Sheet::writeNumber(int row, int col, double value, lxw_format* format) {
    check(worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(col), value, format));
}

// A date is stored as a serial number, so without a date format the cell would show a plain
// number.
void Sheet::writeDateTime(int row, int col, const QDateTime& value, lxw_format* format) {
    lxw_datetime dt = toLxw(value);
    check(worksheet_write_datetime(sheet_, lxw_row_t(row), lxw_col_t(col), &dt, format));
}

void Sheet::writeBoolean(int row, int col, bool value) {
    check(worksheet_write_boolean(sheet_, lxw_row_t(row), lxw_col_t(col), value ? 1 : 0, nullptr));
}

void Sheet::setColumnWidth(int col, double width) {
    check(worksheet_set_column(sheet_, lxw_col_t(col), lxw_col_t(col), width, nullptr));
}

// ---------------------------------------------------------------- Workbook

Workbook::Workbook(const QString& path)
    : path_(path) {
    const QFileInfo info(path);
    // The temporary file shares the target's directory so that the rename in save() stays on one
    // file system. For lista.xlsx its name is .lista.xlsx. followed by six characters in place of
    // the X's.
    QTemporaryFile temp(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!temp.open())
        throw core::Error(temp.errorString());
    // The file must survive this QTemporaryFile: the library opens it again by name.
    temp.setAutoRemove(false);
    temp_ = temp.fileName();
    temp.close();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(temp_);
    book_ = workbook_new_opt(name.constData(), &options);
    if (!book_) {
        // A constructor that throws gets no destructor call, so the file is removed here.
        QFile::remove(temp_);
        throw core::Error(QStringLiteral("Não foi possível criar a planilha."));
    }
}

// saved_ means that nothing is left to tidy, and save() also sets it on its failures. Otherwise
// the export was abandoned, for example by an exception while rows were written.
Workbook::~Workbook() {
    if (!saved_) {
        if (book_) {
            // Closing is the only way to free it; the file it writes is removed below.
            workbook_close(book_);
        }
        QFile::remove(temp_);
    }
}

Sheet Workbook::addSheet(const QString& name) {
    // With a null name the library picks one itself. It returns null for a name it rejects, such
    // as one over 31 characters or one already used in the book.
    lxw_worksheet* sheet =
        workbook_add_worksheet(book_, name.isEmpty() ? nullptr : name.toUtf8().constData());
    if (!sheet)
        throw core::Error(QStringLiteral("Não foi possível criar a planilha \"%1\".").arg(name));
    return Sheet(*this, sheet);
}

// Gives back the same format for the same pair. Callers must not alter a format they receive, as
// the change would reach the other cells that use it.
lxw_format* Workbook::format(const QString& numberFormat, bool bold) {
    const auto key = std::make_pair(numberFormat, bold);
    auto it = formats_.find(key);
    if (it != formats_.end())
        return it->second;
    lxw_format* f = workbook_add_format(book_);
    if (!numberFormat.isEmpty())
        format_set_num_format(f, numberFormat.toUtf8().constData());
    if (bold)
        format_set_bold(f);
    formats_[key] = f;
    return f;
}

void Workbook::save() {
    const lxw_error error = workbook_close(book_);
    // workbook_close() frees the book even when it fails; the null keeps the destructor from
    // closing it again.
    book_ = nullptr;
    if (error != LXW_NO_ERROR) {
        QFile::remove(temp_);
        saved_ = true;
        throw core::Error(QString::fromUtf8(lxw_strerror(error)));
    }
    const QByteArray from = QFile::encodeName(temp_);
    const QByteArray to = QFile::encodeName(path_);
    if (std::rename(from.constData(), to.constData()) != 0) {
        // errno is read before QFile::remove(), which may overwrite it.
        const QString cause = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temp_);
        saved_ = true;
        throw core::Error(cause);
    }
    // Temporary files are created for their owner alone; the finished workbook is made readable by
    // group and others.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    saved_ = true;
}

// ---------------------------------------------------------------- helpers

QString excelNumberFormat(const QString& picture) {
    // Traced with "R$ ,0.00;-,0.00": the section is "R$ ,0.00", its digits are ",0.00", the comma
    // before the point asks for grouping and two places follow it, which gives "#,##0.00". "0.##"
    // gives "0.00", since optional places become fixed ones.
    QString section = picture.section(QLatin1Char(';'), 0, 0);
    if (section.isEmpty())
        return {};
    const int first = int(section.indexOf(QRegularExpression(QStringLiteral("[0#,.]"))));
    if (first < 0)
        return {};
    int last = first;
    while (last < section.size() && QStringLiteral("0#,.").contains(section[last]))
        ++last;
    const QString digits = section.mid(first, last - first);
    const int point = int(digits.indexOf(QLatin1Char('.')));
    const bool grouping = digits.left(point < 0 ? digits.size() : point).contains(QLatin1Char(','));
    int decimals = 0;
    if (point >= 0)
        for (const QChar c : digits.mid(point + 1))
            if (c == QLatin1Char('0') || c == QLatin1Char('#'))
                ++decimals;
    QString out = grouping ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals)
        out += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return out;
}

void writeDataset(Workbook& book, Sheet& sheet, const db::Query& query, const DatasetOptions& options) {
    // The dataset's field index and the caption of each sheet column.
    std::vector<std::pair<int, QString>> columns;
    // The field list wins over the column count. Unknown names drop out here, so the sheet columns
    // stay contiguous: c is the sheet column, first the dataset's index.
    if (!options.fields.empty()) {
        for (const Column& column : options.fields)
            if (const db::Field* field = query.findField(column.field))
                columns.emplace_back(field->index(),
                                     column.caption.isEmpty() ? field->displayLabel() : column.caption);
    } else {
        const int count =
            options.columns > 0 ? std::min(options.columns, query.fieldCount()) : query.fieldCount();
        for (int c = 0; c < count; ++c)
            columns.emplace_back(c, query.fieldAt(c).displayLabel());
    }
    const int fields = int(columns.size());
    lxw_format* header = book.format(QString(), true);
    lxw_format* dateFormat = book.format(QStringLiteral("dd/mm/yyyy"));
    lxw_format* dateTimeFormat = book.format(QStringLiteral("dd/mm/yyyy hh:mm:ss"));
    std::vector<lxw_format*> numberFormats(size_t(fields), nullptr);
    // Widths start at 8.43 and can just grow: a 9-character label gives 12, a 20-character value
    // then gives 30, and a 25-character one changes nothing.
    std::vector<double> widths(size_t(fields), 8.43);
    for (int c = 0; c < fields; ++c) {
        const db::Field& field = query.fieldAt(columns[size_t(c)].first);
        const QString& label = columns[size_t(c)].second;
        sheet.writeText(0, c, label, header);
        const QString numberFormat = excelNumberFormat(field.displayFormat());
        if (!numberFormat.isEmpty())
            numberFormats[size_t(c)] = book.format(numberFormat);
        if (options.widenColumns && widths[size_t(c)] < label.size())
            widths[size_t(c)] = label.size() + 3;
    }
    const int rows = query.isActive() ? query.recordCount() : 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < fields; ++c) {
            const int f = columns[size_t(c)].first;
            const QVariant v = query.valueAt(r, f);
            if (db::isNullValue(v))
                continue;
            const int row = r + 1;
            if (options.widenColumns) {
                const int length = int(query.displayTextAt(r, f).size());
                if (widths[size_t(c)] < length)
                    widths[size_t(c)] = length + 10;
            }
            switch (query.fieldAt(f).dataType()) {
            case db::FieldType::Integer:
                sheet.writeNumber(row, c, v.toDouble(), numberFormats[size_t(c)]);
                break;
            case db::FieldType::LargeInt: {
                const qlonglong n = v.toLongLong();
                // 999999999999999 still goes out as a number; 1000000000000000 becomes text with
                // all its digits.
                if (n > kLargestExactInteger || n < -kLargestExactInteger)
                    sheet.writeText(row, c, QString::number(n));
                else
                    sheet.writeNumber(row, c, double(n), numberFormats[size_t(c)]);
                break;
            }
            case db::FieldType::Float:
                sheet.writeNumber(row, c, v.toDouble(), numberFormats[size_t(c)]);
                break;
            case db::FieldType::Date:
                sheet.writeDateTime(row, c, v.toDateTime(), dateFormat);
                break;
            case db::FieldType::DateTime: {
                const QDateTime dt = v.toDateTime();
                // Midnight is taken as a date without a time: 2024-03-10 00:00:00 shows as
                // 10/03/2024.
                sheet.writeDateTime(row, c, dt, dt.time() == QTime(0, 0) ? dateFormat : dateTimeFormat);
                break;
            }
            case db::FieldType::Boolean:
                sheet.writeBoolean(row, c, v.toBool());
                break;
            default:
                sheet.writeText(row, c, query.displayTextAt(r, f));
                break;
            }
        }
    }
    if (options.widenColumns)
        for (int c = 0; c < fields; ++c)
            sheet.setColumnWidth(c, widths[size_t(c)]);
}

} // namespace xlsx
