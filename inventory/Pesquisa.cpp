#include "inventory/Pesquisa.h"

#include "platform/core/Errors.h"

#if __has_include("framework/C_PesquisaGlobal5.h")
#include "framework/C_PesquisaGlobal5.h"
#define VORNA_HAS_PESQUISA5 1
#endif

namespace inventario {
namespace {

Pesquisador& atual() {
    static Pesquisador p;
    return p;
}

} // namespace

Pesquisador instalaPesquisador(Pesquisador pesquisador) {
    Pesquisador anterior = std::move(atual());
    atual() = std::move(pesquisador);
    return anterior;
}

QVariant pesquisa(const QString& sql, int resultField, int defaultField, int defaultOperator,
                  const QString& orderField) {
    if (atual())
        return atual()(sql, resultField, defaultField, defaultOperator, orderField);
#ifdef VORNA_HAS_PESQUISA5
    if (!F_PesquisaGlobal5)
        throw core::Error(QStringLiteral("A tela de pesquisa não foi criada."));
    return F_PesquisaGlobal5->Open(sql, resultField, defaultField, defaultOperator, pgWordSearch, orderField);
#else
    throw core::Error(QStringLiteral("A tela de pesquisa não está disponível."));
#endif
}

} // namespace inventario
