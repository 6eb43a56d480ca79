/*
 * Lets the user search a caller's statement and pick one row or tick several, with an optional
 * filter on an active flag. The caller fills parametrosPesquisa and then calls Open, which works
 * out the flag column, opens the query and runs the dialog. Showing the dialog starts a first
 * search, and the flag filter joins each search through extraConditions. Open returns texts from
 * the result and resets the parameters on the way out, so they must be set again before each call.
 */
#include "framework/C_PesquisaGlobal5Report.h"

#include "platform/core/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

namespace framework {

namespace {

// Inactive rows in red while the active panel is shown; the focused row in white on dark blue.
class RowColours : public QStyledItemDelegate {
public:
    RowColours(TF_PesquisaGlobal5Report* dialog)
        : QStyledItemDelegate(dialog)
        , dialog_(dialog) {}

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call fills the option from the model first; the colours set afterwards would
        // otherwise be overwritten.
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Highlight, QColor(10, 36, 106));
        option->palette.setColor(QPalette::HighlightedText, Qt::white);
        const QString& flag = dialog_->campoAtivo();
        db::Query* q = dialog_->Query;
        if (flag.isEmpty() || !dialog_->PanelAtivo->isVisible() || !q->isActive())
            return;
        // The flag is looked up by the row number in the query, which the grid supplies under this
        // role, and is checked against the record count before use.
        const int row = index.data(ui::DatasetRowRole).toInt();
        const db::Field* f = q->findField(flag);
        // Any flag other than 1 counts as inactive, including a null, which toInt turns into 0.
        if (f && row >= 0 && row < q->recordCount() && q->valueAt(row, f->index()).toInt() != 1)
            option->palette.setColor(QPalette::Text, Qt::red);
    }

private:
    TF_PesquisaGlobal5Report* dialog_;
};

} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : TSearchDialog(parent) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    operators_ =
        QStringList{QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                    QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
                    QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
    PanelAtivo = new QWidget(ClientArea);
    auto* pa = new QHBoxLayout(PanelAtivo);
    pa->setContentsMargins(0, 0, 0, 0);
    CheckAtivos = new QCheckBox(QStringLiteral("Ativos"), PanelAtivo);
    CheckInativos = new QCheckBox(QStringLiteral("Inativos"), PanelAtivo);
    pa->addWidget(CheckAtivos);
    pa->addWidget(CheckInativos);
    pa->addStretch(1);
    ClientLayout->insertWidget(1, PanelAtivo);
    PanelSelecao = new QWidget(ClientArea);
    auto* ps = new QHBoxLayout(PanelSelecao);
    ps->setContentsMargins(0, 0, 0, 0);
    auto button = [&](const char* name, const char* text) {
        auto* b = new QToolButton(PanelSelecao);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        ps->addWidget(b);
        return b;
    };
    B_SelecionarTodos = button("B_SelecionarTodos", "Selecionar Todos");
    B_DesmarcarTodos = button("B_DesmarcarTodos", "Desmarcar Todos");
    B_InverterSelecao = button("B_InverterSelecao", "Inverter Seleção");
    ps->addStretch(1);
    ClientLayout->addWidget(PanelSelecao);
    // A view does not take ownership of its delegate; the dialog passed to the constructor is the
    // parent that deletes it.
    if (DBGrid1->tableView())
        DBGrid1->tableView()->setItemDelegate(new RowColours(this));

    ui::onClicked(B_SelecionarTodos, this, [this] { SelecionarTodos(); });
    ui::onClicked(B_DesmarcarTodos, this, [this] { DesmarcarTodos(); });
    ui::onClicked(B_InverterSelecao, this, [this] { InverterSelecao(); });
    ui::onClicked(CheckAtivos, this, [this] { B_LocalizaClick(); });
    ui::onClicked(CheckInativos, this, [this] { B_LocalizaClick(); });
    // A double click confirms; with multiple selection it checks the row first.
    disconnect(DBGrid1, &ui::Grid::doubleClicked, this, nullptr);
    // The base class connected this signal straight to B_OKClick. That handler has to go first, or
    // it would confirm as well, without ticking the row.
    ui::connectGuarded(DBGrid1, &ui::Grid::doubleClicked, this, [this] { confirmRow(); });
    restoreDefaults();
}

void TF_PesquisaGlobal5Report::restoreDefaults() {
    parametrosPesquisa = TParametrosPesquisa{};
}

// Runs twice when Open has a flag: inside prepare, where flagColumn_ is still empty, and again
// once Open has found the column's name. Only the second run can take the flag out of columns_.
void TF_PesquisaGlobal5Report::afterOpen() {
    // Columns: SEL on the check column (or hidden), at most nine data columns, the flag hidden.
    std::vector<ui::GridColumn> columns;
    ui::GridColumn sel;
    sel.fieldName = QStringLiteral("SEL");
    sel.checkBox = true;
    sel.caption = QString();
    sel.width = 24;
    sel.visible = multi_;
    columns.push_back(sel);
    int data = 0;
    for (int i = 0; i < Query->fieldCount(); ++i) {
        const db::Field& f = Query->fieldAt(i);
        if (f.fieldName() == QLatin1String("SEL") || f.fieldName() == flag_)
            continue;
        // The limit applies to the grid alone. Columns after the ninth stay in columns_, so the
        // user can still search by them.
        if (++data > 9)
            break;
        ui::GridColumn c;
        c.fieldName = f.fieldName();
        c.caption = f.originName();
        c.readOnly = true;
        columns.push_back(c);
    }
    // The flag column is added after the loop, so it is part of the grid even when it lies beyond
    // the ninth data column.
    if (!flag_.isEmpty()) {
        ui::GridColumn c;
        c.fieldName = flag_;
        c.visible = false;
        columns.push_back(c);
    }
    DBGrid1->setColumns(columns);
    DBGrid1->setColumnsFillWidth(data <= 3);
    // The flag and SEL are not search columns.
    columns_.removeIf([this](const QString& c) {
        return c.compare(QLatin1String("SEL"), Qt::CaseInsensitive) == 0 ||
               (!flagColumn_.isEmpty() && c == flagColumn_);
    });
}

// Returns nullopt when the dialog is cancelled or the result is empty. With several rows and
// multiple selection the list holds one value per ticked row, and may be empty when none is
// ticked. Otherwise it holds every column of the current row.
std::optional<QStringList> TF_PesquisaGlobal5Report::Open() {
    struct Restore {
        TF_PesquisaGlobal5Report* self;
        ~Restore() {
            self->Query->close();
            self->restoreDefaults();
        }
    } restore{this};
    const TParametrosPesquisa p = parametrosPesquisa;
    multi_ = p.utilizaMultiplasSelecao;
    flag_ = p.nomeCampoAtivo.trimmed().toUpper();
    // This is a plain text match, so SQL that mentions INATIVO sets the flag too. The findField
    // check below clears it again if the result has no ATIVO column.
    if (flag_.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
        flag_ = QStringLiteral("ATIVO");
    // Without this, the name from an earlier call could make afterOpen remove a column of the new
    // statement.
    flagColumn_.clear();

    const QStringList lines{QStringLiteral("SELECT T.*  FROM ("), p.Sql, QStringLiteral(") T "), kWhereMarker,
                            kOrderByMarker};
    prepare(lines, p.DefaultField.toInt(), p.DefaultOperator.toInt(), p.Style);
    if (!flag_.isEmpty()) {
        const db::Field* f = Query->findField(flag_);
        if (!f)
            flag_.clear();
        else
            flagColumn_ = f->originName();
        // Rebuild the list without the flag.
        afterOpen();
        // prepare filled the box while the flag was still listed, so the choice is restored by
        // caption, not by index. If the flag itself was chosen, findText gives -1 and the first
        // column is taken.
        const QString chosen = ComboBox1->currentText();
        ComboBox1->clear();
        ComboBox1->addItems(columns_);
        ComboBox1->setCurrentIndex(qMax(0, ComboBox1->findText(chosen)));
    }
    PanelAtivo->setVisible(!flag_.isEmpty());
    CheckAtivos->setVisible(!p.EscondeCheckAtivoInativo);
    CheckInativos->setVisible(!p.EscondeCheckAtivoInativo);
    PanelSelecao->setVisible(multi_);

    ui::execModal(*this);
    // The dialog's own result: a search that confirms by itself closes it with OK.
    if (result() != QDialog::Accepted || !Query->isActive() || Query->isEmpty())
        return std::nullopt;
    QStringList out;
    if (multi_ && Query->recordCount() > 1) {
        const int sel = Query->field(QStringLiteral("SEL")).index();
        // ResultField counts from the SEL column: with SEL at index 0, a value of 2 reads index 2,
        // the second column after it. A position past the last column adds nothing to the list.
        const int col = sel + p.ResultField.toInt();
        for (int r = 0; r < Query->recordCount(); ++r)
            if (Query->valueAt(r, sel).toInt() == 1 && col < Query->fieldCount())
                out << db::valueText(Query->valueAt(r, col));
    } else {
        // A single row takes this path even with multiple selection, ticked or not, so the list
        // then holds that row's columns.
        for (int i = 0; i < Query->fieldCount(); ++i)
            out << Query->fieldAt(i).asString();
    }
    return out;
}

void TF_PesquisaGlobal5Report::showHandlers() {
    TSearchDialog::showHandlers();
    // Every showing starts with active rows only. setChecked does not emit clicked, so the search
    // has to be started explicitly below.
    CheckAtivos->setChecked(true);
    CheckInativos->setChecked(false);
    ui::dispatch([this] { B_LocalizaClick(); });
}

// With both boxes ticked there is no condition, so rows with any flag value appear. Hiding the
// boxes through EscondeCheckAtivoInativo does not lift the filter: the panel stays visible with
// Ativos ticked, and the flag must be 1.
QStringList TF_PesquisaGlobal5Report::extraConditions() {
    if (flag_.isEmpty() || !PanelAtivo->isVisible())
        return {};
    const QString col = db::quoteIdentifier(flagColumn_);
    if (CheckAtivos->isChecked() && !CheckInativos->isChecked())
        return {col + QStringLiteral(" = 1")};
    if (!CheckAtivos->isChecked() && CheckInativos->isChecked())
        return {col + QStringLiteral(" = 0")};
    return {};
}

void TF_PesquisaGlobal5Report::B_LocalizaClick() {
    if (!flag_.isEmpty() && PanelAtivo->isVisible() && !CheckAtivos->isChecked() &&
        !CheckInativos->isChecked()) {
        ui::messageDialog(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                          QStringLiteral(".:: Advertência ::."), ui::Icon::Warning);
        // Leaving here keeps the previous result in the grid. Going on would search without a flag
        // condition, as if both boxes were ticked.
        return;
    }
    TSearchDialog::B_LocalizaClick();
}

// Writes value to SEL in each row of the result; a negative value inverts instead, so 1, 0, 1
// becomes 0, 1, 0. Does nothing without an open, non-empty result that has a SEL column.
void TF_PesquisaGlobal5Report::marcar(int value) {
    if (!Query->isActive() || Query->isEmpty() || !Query->findField(QStringLiteral("SEL")))
        return;
    // The loop moves the current record to the end, so the user's row is remembered here and
    // restored afterwards.
    const db::Bookmark current = Query->bookmark();
    db::Field& sel = Query->field(QStringLiteral("SEL"));
    Query->disableControls();
    // Updates come back on even if an edit or post throws, and in the normal case only after the
    // user's row is current again.
    struct Enable {
        db::Query* q;
        ~Enable() { q->enableControls(); }
    } enable{Query};
    Query->first();
    while (!Query->eof()) {
        Query->edit();
        sel.setValue(value < 0 ? (sel.asInteger() == 1 ? 0 : 1) : value);
        Query->post();
        Query->next();
    }
    Query->gotoBookmark(current);
}

// The tick has to be posted before the dialog closes, because Open collects the rows by their SEL
// value. Rows ticked earlier remain ticked and are returned too.
void TF_PesquisaGlobal5Report::confirmRow() {
    if (multi_ && Query->findField(QStringLiteral("SEL")) && !Query->isEmpty()) {
        Query->edit();
        Query->field(QStringLiteral("SEL")).setValue(1);
        Query->post();
    }
    B_OKClick();
}

} // namespace framework
