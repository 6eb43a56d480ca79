/*
 * Runs a caller's SELECT in a modal search dialog and hands back one column of the row that is
 * current when the user confirms. The constructor only adjusts what the base class has built:
 * captions, the operator list and two behaviour flags. Open wraps the statement, leaves searching
 * and sorting to the base class, and reads the value before the query closes.
 */
#include "framework/C_PesquisaGlobal2.h"

#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

#include <QLineEdit>

namespace framework {

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : TSearchDialog(parent) {
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
    B_Pesquisa = B_Localiza;
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    ui::bindText(B_Pesquisa, {QStringLiteral("&Pesquisar")});
    ui::bindAction(Pesquisar1, {QStringLiteral("&Pesquisar")});
    // DefaultOperator is a 1-based position in this list, so the order matters to callers: 1 means
    // Contendo here but Iniciado in TF_PesquisaGlobal5.
    operators_ =
        QStringList{QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
                    QStringLiteral("="),        QStringLiteral("<"),        QStringLiteral("<="),
                    QStringLiteral(">"),        QStringLiteral(">="),       QStringLiteral("<>")};
    autoConfirm_ = false;
    hideRowId_ = false;
}

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style) {
    struct CloseQuery {
        db::Query* q;
        ~CloseQuery() { q->close(); }
    } closeQuery{Query};
    prepare(
        {QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(") pesquisa"), kWhereMarker, kOrderByMarker},
        DefaultField, DefaultOperator, Style);
    ui::execModal(*this);
    // The dialog's own result: a search that confirms by itself closes it with OK.
    if (result() != QDialog::Accepted || !Query->isActive() || Query->isEmpty())
        return QVariant();
    if (ResultField < 1 || ResultField > Query->fieldCount())
        return QVariant();
    return Query->fieldAt(ResultField - 1).value();
}

} // namespace framework
