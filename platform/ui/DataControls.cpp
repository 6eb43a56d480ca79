/*
 * Ties line edits, check boxes and combo boxes to one field of a query's current row. Each control
 * owns a FieldLink whose changed signal runs the control's refresh, which brings the field's value
 * and edit state into the widget. User input goes the other way through setValue, while the query
 * is editing. Writes made from Qt signals run inside dispatch(), so a refused value reaches the
 * exception handler and does not escape into the event loop. DbLineEdit and checkTypedValue share
 * valueFromText for reading typed text.
 */
#include "platform/ui/DataControls.h"

#include "platform/core/Errors.h"
#include "platform/core/Format.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <limits>

#include <cmath>

namespace ui {

namespace {

// Limits of the whole-number field types.
std::pair<double, double> integerRange(db::FieldType type) {
    if (type == db::FieldType::Integer)
        return {double(std::numeric_limits<qint32>::min()), double(std::numeric_limits<qint32>::max())};
    return {-9007199254740992.0, 9007199254740992.0}; // exact in a double
}

} // namespace

QVariant valueFromText(const db::Field& field, const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    switch (field.dataType()) {
    case db::FieldType::Float:
    case db::FieldType::Integer:
    case db::FieldType::LargeInt: {
        bool ok = false;
        // The display locale is tried first and the plain form second. Where the locale has a
        // decimal comma, "1,5" is read here and "1.5" by the fallback, but "1.500" is 1500 if the
        // locale accepts dots as group separators.
        double n = core::displayLocale().toDouble(text, &ok);
        if (!ok)
            n = text.toDouble(&ok);
        // Both conversions accept words such as "inf" and "nan", which the finite test refuses.
        if (!ok || !std::isfinite(n))
            throw core::Error(QStringLiteral("'%1' não é um valor numérico válido.").arg(text));
        if (field.dataType() == db::FieldType::Float)
            return n;
        // The range is tested before rounding, so 2147483647.4 is refused for an Integer field
        // although it would round to the maximum. Inside the range, halves round away from zero:
        // 2.5 is stored as 3.
        const auto [menor, maior] = integerRange(field.dataType());
        if (n < menor || n > maior)
            throw core::Error(
                QStringLiteral("O número %1 está fora do intervalo permitido (de %2 a %3).")
                    .arg(text, QString::number(qlonglong(menor)), QString::number(qlonglong(maior))));
        return qlonglong(std::llround(n));
    }
    case db::FieldType::Date:
    case db::FieldType::DateTime: {
        const QDateTime d = core::parseDateTime(text);
        if (!d.isValid())
            throw core::Error(
                QStringLiteral(
                    "'%1' não é uma data válida. Informe uma data existente no formato dd/mm/aaaa.")
                    .arg(text));
        return d;
    }
    default:
        // Text fields get the text untrimmed, so outer spaces are kept; text made of blanks alone
        // has already become Null above.
        return typed;
    }
}

bool checkTypedValue(db::Field& field, const QString& text, QWidget* edit) {
    QVariant value;
    try {
        value = valueFromText(field, text);
    } catch (const core::Error& e) {
        messageDialog(e.message(), QStringLiteral(".:: Advertência ::."), Icon::Warning, Button::Ok);
        if (edit && edit->isEnabled() && edit->isVisible()) {
            edit->setFocus();
            if (auto* line = qobject_cast<QLineEdit*>(edit))
                line->selectAll();
        }
        return false;
    }
    // Outside the try block: an exception from setValue reaches the caller and does not become a
    // warning.
    field.setValue(value);
    return true;
}

// ---------------------------------------------------------------- FieldLink

void FieldLink::bind(db::Query* query, const QString& fieldName) {
    // The old connections go first, or a rebound link would still report changes of its former
    // query.
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    query_ = query;
    fieldName_ = fieldName;
    if (query) {
        auto notify = [this] { emit changed(); };
        connections_.push_back(connect(query, &db::Query::reset, this, notify));
        connections_.push_back(connect(query, &db::Query::stateChanged, this, notify));
        connections_.push_back(connect(query, &db::Query::currentRowChanged, this, notify));
        // Changes to other rows are filtered out, since the control shows the current row alone.
        connections_.push_back(connect(query, &db::Query::rowChanged, this, [this](int row) {
            if (query_ && row == query_->recNo())
                emit changed();
        }));
    }
    // Also sent when query is null, so a control can drop what it showed for the old binding.
    emit changed();
}

db::Field* FieldLink::field() const {
    // Looked up by name on each call, so no Field pointer is kept while the query closes or
    // reopens. query_ is a QPointer and turns null when the query is destroyed.
    return query_ && query_->isActive() ? query_->findField(fieldName_) : nullptr;
}

// ---------------------------------------------------------------- DbLineEdit

DbLineEdit::DbLineEdit(QWidget* parent)
    : QLineEdit(parent) {
    connect(&link_, &FieldLink::changed, this, &DbLineEdit::refresh);
    connect(this, &QLineEdit::editingFinished, this, [this] { dispatch([this] { commit(); }); });
    refresh();
}

void DbLineEdit::setDataField(db::Query* query, const QString& fieldName) {
    link_.bind(query, fieldName);
}

void DbLineEdit::commit() {
    db::Field* f = link_.field();
    // isModified is true after typing and cleared by refresh, so leaving an untouched edit does
    // not write its formatted display text back over the stored value.
    if (!f || !link_.editing() || !isModified())
        return;
    // Text the field cannot take stays in the edit, which keeps the focus; the refusal goes on.
    try {
        f->setValue(valueFromText(*f, text()));
    } catch (...) {
        if (isEnabled() && isVisible()) {
            setFocus();
            selectAll();
        }
        throw;
    }
    // Shows the stored value in its display format and clears the modified flag, so another
    // editingFinished does not write it again.
    refresh();
}

void DbLineEdit::refresh() {
    // setText emits textChanged, and a listener could lead back here before the read-only state is
    // set.
    if (refreshing_)
        return;
    refreshing_ = true;
    const db::Field* f = link_.field();
    setText(f && link_.query()->recNo() >= 0 ? f->displayText() : QString());
    setModified(false);
    setReadOnly(!f || !link_.editing() || f->readOnly());
    refreshing_ = false;
}

// ---------------------------------------------------------------- DbCheckBox

DbCheckBox::DbCheckBox(QWidget* parent)
    : QCheckBox(parent) {
    connect(&link_, &FieldLink::changed, this, &DbCheckBox::refresh);
    // clicked fires for user clicks and not for setChecked, so refresh cannot write to the field.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        dispatch([&] {
            db::Field* f = link_.field();
            if (!f || !link_.editing())
                return;
            f->setValue(checked ? 1 : 0);
        });
        // Runs after a failed or skipped write too, putting the box back to what the field holds.
        refresh();
    });
    refresh();
}

void DbCheckBox::setDataField(db::Query* query, const QString& fieldName) {
    link_.bind(query, fieldName);
}

void DbCheckBox::refresh() {
    const db::Field* f = link_.field();
    setChecked(f && link_.query()->recNo() >= 0 && f->asString() == QLatin1String("1"));
    setEnabled(f && link_.editing() && !f->readOnly());
}

// ---------------------------------------------------------------- DbLookupCombo

namespace {

// Two nulls match, but a null never matches a value. When both keys read as numbers they compare
// by value, so 7 matches the text "07"; otherwise their texts are compared.
bool sameKey(const QVariant& a, const QVariant& b) {
    if (db::isNullValue(a) || db::isNullValue(b))
        return db::isNullValue(a) && db::isNullValue(b);
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    if (okA && okB)
        return x == y;
    return db::valueText(a) == db::valueText(b);
}

} // namespace

DbLookupCombo::DbLookupCombo(QWidget* parent)
    : QComboBox(parent) {
    connect(&link_, &FieldLink::changed, this, &DbLookupCombo::refresh);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        // Taken before the write, because setting the field may refresh the combo and move its
        // current item.
        const QVariant key = itemData(index);
        const bool ok = dispatch([&] {
            db::Field* f = link_.field();
            if (f && link_.editing())
                f->setValue(key);
        });
        refresh();
        // With no bound field nothing is written and ok stays true, so an unbound selector still
        // reports the choice. A write that threw is not reported.
        if (ok)
            emit keyChosen(key);
    });
}

void DbLookupCombo::setLookup(db::Query* list, const QString& keyField, const QString& listField) {
    // Drops the old list's connections to this combo. Those of the bound field have link_ as their
    // receiver, so they stay even when both use the same query.
    if (list_)
        disconnect(list_, nullptr, this, nullptr);
    list_ = list;
    keyField_ = keyField;
    listField_ = listField;
    if (list)
        connect(list, &db::Query::reset, this, &DbLookupCombo::reload);
    reload();
}

void DbLookupCombo::setDataField(db::Query* query, const QString& fieldName) {
    link_.bind(query, fieldName);
}

void DbLookupCombo::reload() {
    // Clearing and filling move the current index, as the first item added becomes current. The
    // flag keeps refresh from acting on a half-filled list.
    refreshing_ = true;
    // Must be read before clear(), which loses the selection.
    const QVariant kept = selectedKey();
    clear();
    if (list_ && list_->isActive()) {
        const db::Field* key = list_->findField(keyField_);
        const db::Field* shown = list_->findField(listField_);
        if (key && shown)
            for (int r = 0; r < list_->recordCount(); ++r)
                addItem(list_->displayTextAt(r, shown->index()), list_->valueAt(r, key->index()));
    }
    // Lowered before refresh, which would otherwise return at once. A bound combo then takes its
    // selection from the field; an unbound one returns to the kept key, or to no selection if that
    // key is gone.
    refreshing_ = false;
    if (link_.field())
        refresh();
    else
        setSelectedKey(kept);
}

void DbLookupCombo::refresh() {
    if (refreshing_)
        return;
    const db::Field* f = link_.field();
    // With no query bound, the selection and enabled state are left to the owner of the combo.
    if (!link_.query())
        return;
    if (f && link_.query()->recNo() >= 0)
        setSelectedKey(f->value());
    else
        setCurrentIndex(-1);
    setEnabled(f && link_.editing() && !f->readOnly());
}

QVariant DbLookupCombo::selectedKey() const {
    return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant();
}

bool DbLookupCombo::setSelectedKey(const QVariant& key) {
    // The first match wins when keys repeat. Without a match the selection is cleared, not left on
    // the previous item.
    for (int i = 0; i < count(); ++i)
        if (sameKey(itemData(i), key)) {
            setCurrentIndex(i);
            return true;
        }
    setCurrentIndex(-1);
    return false;
}

} // namespace ui
