#pragma once

#include "platform/db/Query.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

namespace ui {

// Value for a field from typed text: numbers in the display locale (or plain), dates as
// day/month/year; empty text is Null. Throws core::Error for text the field cannot take.
QVariant valueFromText(const db::Field& field, const QString& text);

// Writes typed text into a field; text the field cannot take is refused with a warning, the edit
// keeps the focus and the field its value. Returns false when refused.
bool checkTypedValue(db::Field& field, const QString& text, QWidget* edit);

// Keeps a control in step with one field of a dataset's current row.
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QObject* parent = nullptr)
        : QObject(parent) {}
    void bind(db::Query* query, const QString& fieldName);
    db::Query* query() const { return query_; }
    const QString& fieldName() const { return fieldName_; }
    // The bound field of the open query, nullptr when there is none.
    db::Field* field() const;
    bool editing() const { return query_ && query_->isEditing(); }

signals:
    void changed();

private:
    QPointer<db::Query> query_;
    QString fieldName_;
    std::vector<QMetaObject::Connection> connections_;
};

// Line edit bound to a field: shows its display text, writes what was typed when editing
// finishes (focus leaves or Enter), read-only while the dataset is not editing.
class DbLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbLineEdit(QWidget* parent = nullptr);
    void setDataField(db::Query* query, const QString& fieldName);
    FieldLink& link() { return link_; }
    // Writes the typed text into the field now (what leaving the control does).
    void commit();

private:
    void refresh();
    FieldLink link_;
    bool refreshing_ = false;
};

// Check box bound to a field holding 1 or 0; clickable only while the dataset is editing.
class DbCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DbCheckBox(QWidget* parent = nullptr);
    void setDataField(db::Query* query, const QString& fieldName);
    FieldLink& link() { return link_; }

private:
    void refresh();
    FieldLink link_;
};

// Combo box listing the rows of a lookup query (key field and shown field); bound to a field
// it shows the item of the field's key and writes the chosen key while the dataset is editing.
// Unbound, it is a plain lookup selector (selectedKey / setSelectedKey).
class DbLookupCombo : public QComboBox {
    Q_OBJECT
public:
    explicit DbLookupCombo(QWidget* parent = nullptr);
    void setLookup(db::Query* list, const QString& keyField, const QString& listField);
    void setDataField(db::Query* query, const QString& fieldName);
    FieldLink& link() { return link_; }

    QVariant selectedKey() const;
    // Selects the item with that key (numbers compare by value); false when there is none.
    bool setSelectedKey(const QVariant& key);

signals:
    // The user chose an item (after it was written to the bound field, if any).
    void keyChosen(const QVariant& key);

private:
    void reload();
    void refresh();
    QPointer<db::Query> list_;
    QString keyField_;
    QString listField_;
    FieldLink link_;
    bool refreshing_ = false;
};

} // namespace ui
