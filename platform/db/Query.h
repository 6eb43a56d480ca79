#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Params.h"
#include "platform/db/UpdateSql.h"
#include "platform/db/Value.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace db {

class Database;
class Query;

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

enum class DatasetState { Inactive, Browse, Edit, Insert };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
using Bookmark = qint64;

// Display settings of a field, kept by name across reopenings of its query.
struct FieldSettings {
    QString displayLabel;
    QString displayFormat;
    bool visible = true;
    bool readOnly = false;
    bool required = false;
    std::function<void(class Field&)> onChange;
};

// One column of a query; reads and writes the current row (or the edit buffer).
class Field {
public:
    Field(Query* query, int index, const QString& name, FieldType type, const QString& originName = {});

    // Upper-cased column name, as the screens name fields.
    const QString& fieldName() const { return name_; }
    // The column name exactly as the server gave it (for quoting as an identifier).
    const QString& originName() const { return origin_; }
    FieldType dataType() const { return type_; }
    int index() const { return index_; }
    bool isBlob() const { return type_ == FieldType::Blob; }

    QVariant value() const;
    void setValue(const QVariant& value);
    // Value as fetched (or as last applied): what :OLD_ names in update statements.
    QVariant oldValue() const;
    bool isNull() const;
    void clear() { setValue(QVariant()); }

    QString asString() const;
    qlonglong asInteger() const;
    double asFloat() const;
    QDateTime asDateTime() const;
    bool asBoolean() const;
    void setAsString(const QString& v) { setValue(v.isEmpty() ? QVariant() : QVariant(v)); }
    void setAsInteger(qlonglong v) { setValue(v); }
    void setAsFloat(double v) { setValue(v); }
    void setAsDateTime(const QDateTime& v) { setValue(v); }

    // Text as shown in grids and edits: display format and locale applied.
    QString displayText() const;

    QString displayLabel() const;
    void setDisplayLabel(const QString& label);
    QString displayFormat() const;
    void setDisplayFormat(const QString& format);
    bool visible() const;
    void setVisible(bool visible);
    bool readOnly() const;
    void setReadOnly(bool readOnly);
    // Changed in the current edit (for BLOB fields: written at all).
    bool modified() const;

private:
    FieldSettings& settings() const;
    Query* query_;
    int index_;
    QString name_;
    QString origin_;
    FieldType type_;
};

// A dataset over one SQL statement: named parameters, states, events, cached updates, bookmarks.
class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(const QString& databaseName = QStringLiteral("Data_Base"), QObject* parent = nullptr);
    ~Query() override;

    using Event = std::function<void(Query&)>;
    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeInsert, onNewRecord, afterInsert;
    Event beforeEdit, afterEdit, beforePost, afterPost, beforeCancel, afterCancel;
    Event beforeDelete, afterDelete, beforeScroll, afterScroll;

    // Statement text: lines that screens edit; joined with line breaks when run.
    QStringList& sql() { return sql_; }
    const QStringList& sql() const { return sql_; }
    void setSql(const QStringList& lines) { sql_ = lines; }
    void setSql(const QString& text) { sql_ = text.split('\n'); }
    QString sqlText() const { return sql_.join('\n'); }

    const QString& databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name) { databaseName_ = name; }
    Database& database() const;

    ParamList& params();
    Param& paramByName(const QString& name) { return params().byName(name); }

    void open();
    void close();
    // The statement kept prepared on the session, parsed and planned once: for a statement opened
    // again and again (not for on-demand fetching).
    void setPrepared(bool on) { prepared_ = on; }

    // On-demand fetching, for lists: open() fetches the first firstRows rows and the rest comes a
    // page at a time (keyset pages over the statement's ORDER BY, made unique by keyFields),
    // as views scroll (fetchMore), as next() or last() walk past the rows held, or as locate()
    // searches. A statement whose ORDER BY is not a list of output columns, or that has none, is
    // fetched whole. Off (0) by default; takes effect at the next open().
    void setFetchOnDemand(int firstRows, const QStringList& keyFields = {});
    bool fetchesOnDemand() const { return firstRows_ > 0; }
    bool canFetchMore() const;
    // Fetches the next page; the new rows are announced by rowsFetched.
    void fetchMore();
    void fetchAll();
    // Rows of the statement, fetched or not, with the local insertions and deletions: the rows
    // held when everything was fetched, otherwise one count(*) on the server per opening.
    int totalCount();
    bool isActive() const { return state_ != DatasetState::Inactive; }
    // Runs the statement as a command; returns the rows it touched.
    long long execSql();
    long long rowsAffected() const { return rowsAffected_; }

    DatasetState state() const { return state_; }
    bool isEditing() const { return state_ == DatasetState::Edit || state_ == DatasetState::Insert; }

    // Fields of the open query, matched by name without regard to case.
    int fieldCount() const { return int(fields_.size()); }
    Field& fieldAt(int i) const { return *fields_[size_t(i)]; }
    Field* findField(const QString& name) const;
    Field& field(const QString& name) const; // throws UsageError
    Field& fieldByName(const QString& name) const { return field(name); }
    // Settings that stay with a field name across reopenings (usable before opening).
    FieldSettings& fieldSettings(const QString& name);

    // Navigation. recordCount() counts the rows held (see totalCount()).
    int recordCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    int recNo() const { return current_; } // 0-based, -1 when empty
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);

    // Editing.
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void remove();
    // Posts (if anything changed) or cancels a pending edit.
    void checkBrowseMode();

    // Puts values read again from the database into the current row, by field name, as if fetched
    // (no update pending); fields not named keep their values. Browse state only.
    void refreshCurrentRow(const QVariantMap& values);
    // Cached updates and the update object.
    bool cachedUpdates() const { return cachedUpdates_; }
    void setCachedUpdates(bool on) { cachedUpdates_ = on; }
    UpdateSql* updateObject() const { return updateObject_; }
    void setUpdateObject(UpdateSql* object) { updateObject_ = object; }
    bool updatesPending() const;
    void applyUpdates();
    void commitUpdates();
    void cancelUpdates();
    UpdateStatus updateStatus() const;

    // Bookmarks and searching.
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark b) const;
    void gotoBookmark(Bookmark b);
    // fieldNames: one name or several joined by ';', with one value each.
    bool locate(const QString& fieldNames, const QVariantList& values, LocateOptions options = {});
    bool locate(const QString& fieldName, const QVariant& value, LocateOptions options = {}) {
        return locate(fieldName, QVariantList{value}, options);
    }

    // While controls are disabled, scroll events and view notifications are held back.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }

    // Detail of a master: parameters named like master fields follow the master's current row.
    void setMasterSource(Query* master);

    // Random access for views.
    QVariant valueAt(int row, int col) const;
    QString displayTextAt(int row, int col) const;
    Bookmark bookmarkAt(int row) const;

signals:
    void reset();
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    // Rows first..last (inclusive) were fetched and added at the end.
    void rowsFetched(int first, int last);
    void currentRowChanged(int row);
    void stateChanged();

private:
    friend class Field;

    struct Row {
        Bookmark id = 0;
        int page = 0;
        int source = -1;
        UpdateStatus status = UpdateStatus::Unmodified;
        std::unique_ptr<std::vector<QVariant>> values;
        std::unique_ptr<std::vector<QVariant>> original;
        int deletedAt = -1;
    };

    void fire(const Event& e);
    void fireScroll(const std::function<void()>& move);
    void notify(const std::function<void()>& emitter);
    QVariant sourceValue(const Row& row, int col) const;
    QVariant rowValue(const Row& row, int col) const;
    QVariant rowOriginal(const Row& row, int col) const;
    std::vector<QVariant> rowValues(const Row& row) const;
    QVariant currentValue(int col) const;
    void setCurrentValue(int col, const QVariant& value);
    void beginInsert(int position);
    int indexOfBookmark(Bookmark b) const;
    void applyRow(const Row& row, UpdateStatus kind, const std::vector<QVariant>& values);
    void ensureParsed();
    struct Paging;
    int addPage(Result res);
    bool findFrom(int firstRow, const std::vector<int>& cols, const QVariantList& values,
                  LocateOptions options);
    void bindFromMaster();

    QString databaseName_;
    QStringList sql_;
    QString parsedText_;
    QStringList paramNames_;
    ParamList params_;
    DatasetState state_ = DatasetState::Inactive;
    std::vector<Result> pages_;
    int firstRows_ = 0;
    QStringList keyFields_;
    std::unique_ptr<Paging> paging_;
    std::vector<FieldType> types_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::map<QString, FieldSettings> settings_;
    std::vector<Row> rows_;
    std::vector<Row> deleted_;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    std::vector<QVariant> buffer_;
    std::vector<bool> bufferModified_;
    bool cachedUpdates_ = false;
    QPointer<UpdateSql> updateObject_;
    QPointer<Query> master_;
    QMetaObject::Connection masterConn_;
    QMetaObject::Connection masterResetConn_;
    Bookmark nextId_ = 1;
    int disabled_ = 0;
    long long rowsAffected_ = 0;
    bool prepared_ = false;
    QPointer<Database> openOn_;
};

// Runs a statement with named parameters taken from a resolver; for callers that build statements.
Result execNamed(Connection& conn, const QString& sql, const std::function<QVariant(const QString&)>& valueOf,
                 bool prepared = false);

// Runs a statement on a database with the given named values; a name without a value binds NULL.
Result exec(const QString& databaseName, const QString& sql, const std::map<QString, QVariant>& values = {});
// The same, the statement kept prepared on the session (Connection::execPrepared).
Result execPrepared(const QString& databaseName, const QString& sql,
                    const std::map<QString, QVariant>& values = {});

} // namespace db
