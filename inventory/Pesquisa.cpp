/*
 * Answers a word search through one process-wide function when one is installed, and through the
 * shared search dialog otherwise.
 */
#include "inventory/Pesquisa.h"

#include "platform/core/Errors.h"

#include "framework/C_PesquisaGlobal5.h"

namespace inventario {
namespace {

Pesquisador& atual() {
    static Pesquisador p;
    return p;
}

} // namespace

Pesquisador instalaPesquisador(Pesquisador pesquisador) {
    // Handed back so that the caller can reinstall it afterwards; the moved-from slot has an
    // unspecified state until the next line assigns it.
    Pesquisador anterior = std::move(atual());
    atual() = std::move(pesquisador);
    return anterior;
}

QVariant pesquisa(const QString& sql, int resultField, int defaultField, int defaultOperator,
                  const QString& orderField) {
    if (atual())
        return atual()(sql, resultField, defaultField, defaultOperator, orderField);
    TF_PesquisaGlobal5* dialog = framework::F_PesquisaGlobal5();
    if (!dialog)
        throw core::Error(QStringLiteral("A tela de pesquisa não foi criada."));
    return dialog->Open(sql, resultField, defaultField, defaultOperator, pgWordSearch, orderField);
}

} // namespace inventario
