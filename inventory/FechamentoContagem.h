#pragma once

#include <QDateTime>
#include <QString>

namespace inventario {

// The count closing of one inventory counted by bar-code readings: the "Atualizar" marks of its
// products and the release of the next count. Its finalization and reopening go through the life
// cycle (CicloInventario); its grids read FechamentoContagemConsultas.
class FechamentoContagem {
public:
    explicit FechamentoContagem(qint64 idInventario);

    // Mark (1) or clear (0) the product's "Atualizar".
    void gravaAtualizar(qint64 sequencialProduto, int valor) const;
    // Clears the marks of the inventory's products other than `listados` (comma-separated keys).
    void desmarcaNaoListados(const QString& listados) const;
    // Releases the count after `contagem` in one unit of work (the database refuses any other than
    // the next one).
    void liberaProximaContagem(int contagem, const QString& usuario, const QDateTime& data) const;

private:
    qint64 id_;
};

} // namespace inventario
