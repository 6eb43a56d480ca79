#pragma once

#include "platform/report/Report.h"

namespace report {

// A query's rows with one more field, TOTAL, equal on every row: a group on it spans the whole
// report, so its footer prints the totals once.
class TotalDataSource : public QueryDataSource {
public:
    using QueryDataSource::QueryDataSource;
    static constexpr int kTotal = 1 << 20;
    int fieldIndex(const QString& name) const override {
        return name.compare(QLatin1String("TOTAL"), Qt::CaseInsensitive) == 0
                   ? kTotal
                   : QueryDataSource::fieldIndex(name);
    }
    QVariant value(int row, int field) const override {
        return field == kTotal ? QVariant(1) : QueryDataSource::value(row, field);
    }
    QString text(int row, int field) const override {
        return field == kTotal ? QString() : QueryDataSource::text(row, field);
    }
};

} // namespace report
