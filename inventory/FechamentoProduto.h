#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace inventario {

// The product closing of one inventory: its working table, the marks of its lines, the release of
// the next count and what the finalization adds to it. The statements are those of
// FechamentoProdutoConsultas.
class FechamentoProduto {
public:
    explicit FechamentoProduto(qint64 idInventario);

    // Brings the count's working table up to date (commits on its own when no transaction is open).
    void geraTempContagem(int contagem) const;
    // Some reading of the count exists.
    bool contagemRealizada(int contagem) const;
    // Boxes flagged for re-addressing in the count (those the release moves).
    bool existeReenderecamento(int contagem) const;
    // Releases the count after `contagem` (the database refuses any other than the next one).
    void liberaProximaContagem(int contagem, bool reenderecar, const QString& usuario,
                               const QDateTime& data) const;

    // Mark of a product line (`marca` 0 or 1): every row of the product; a pallet correction narrows
    // it to the stock chamber and pallet given (0 or null: any).
    void marcaProduto(int marca, const QVariant& sequencialProduto) const;
    void marcaProdutoCorrecao(int marca, const QVariant& sequencialProduto, const QVariant& camara,
                              const QVariant& pallet) const;
    // Mark of a pallet row: a key of 0 or less matches rows where that key is null.
    void marcaPallet(int marca, const QVariant& sequencialProduto, qint64 endereco, qint64 pallet,
                     qint64 camara) const;

    // The product lines the finalization works on; runs inside the finalization's transaction.
    void insereInventarioProduto() const;

private:
    qint64 id_;
};

} // namespace inventario
