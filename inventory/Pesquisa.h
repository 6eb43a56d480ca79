#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace inventario {

// One word search over a statement (the shared search dialog, style pgWordSearch): returns the
// value of column resultField (1-based) of the row chosen, or Null when the user cancels.
QVariant pesquisa(const QString& sql, int resultField, int defaultField, int defaultOperator,
                  const QString& orderField = {});

// Replaces the search (tests answer it directly); an empty function restores the dialog.
using Pesquisador = std::function<QVariant(const QString& sql, int resultField, int defaultField,
                                           int defaultOperator, const QString& orderField)>;
Pesquisador instalaPesquisador(Pesquisador pesquisador);

} // namespace inventario
