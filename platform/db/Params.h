#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <vector>

namespace db {

// One named parameter of a statement. Values always travel bound.
class Param {
public:
    explicit Param(const QString& name)
        : name_(name) {}
    const QString& name() const { return name_; }
    const QVariant& value() const { return value_; }
    void setValue(const QVariant& v) { value_ = v; }
    void clear() { value_ = QVariant(); }
    bool isNull() const { return !value_.isValid() || value_.isNull(); }

    void setAsString(const QString& v) { value_ = v; }
    void setAsInteger(qlonglong v) { value_ = v; }
    void setAsFloat(double v) { value_ = v; }
    void setAsDateTime(const QDateTime& v) { value_ = v; }
    void setAsBoolean(bool v) { value_ = v; }

private:
    QString name_;
    QVariant value_;
};

// The parameters of a statement, by name without regard to case, in order of first use.
class ParamList {
public:
    // Keeps the values of names that stay, drops the others, adds new ones empty.
    void rebuild(const QStringList& names);
    Param* find(const QString& name);
    const Param* find(const QString& name) const;
    // Throws UsageError when the statement has no such parameter.
    Param& byName(const QString& name);
    int count() const { return int(params_.size()); }
    Param& at(int i) { return params_[size_t(i)]; }
    void clearValues();

private:
    std::vector<Param> params_;
};

} // namespace db
