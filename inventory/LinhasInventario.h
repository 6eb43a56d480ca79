#pragma once

#include "platform/core/Errors.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace db {
class UpdateSql;
}

namespace inventario {

// A line the rules refuse: the reason, told as a warning or as an error.
class RecusaLinha : public core::Error {
public:
    enum class Aviso { Advertencia, Erro };
    explicit RecusaLinha(const QString& texto, Aviso aviso = Aviso::Erro);
    Aviso aviso;
};

// A product found by its code.
struct ProdutoCadastrado {
    qint64 sequencial = 0;
    QString descricao;
};

// An address line as its statements need it.
struct LinhaEndereco {
    qint64 id = 0;
    qint64 idEndereco = 0;
    qint64 almoxarifado = 0;
};

// The part of a chamber that the inclusion of its addresses is narrowed to (empty: all).
struct FiltroEnderecos {
    qint64 idCamara = 0;
    QString rua;
    QString coluna;
    QString nivel;
    QString apto;
};

// The lines of one inventory: its products or its storage addresses. Their statements (the grids'
// own, the look-ups, the checks, the removal with what hangs off a line, the bulk inclusions and the
// blocking of an address's boxes) and their units of work. Statements in LinhasInventario.cpp.
class LinhasInventario {
public:
    // `almoxarifado`: the header's warehouse (the addresses' and the searches').
    explicit LinhasInventario(qint64 idInventario, qint64 almoxarifado = 0);

    // ---- the grids' datasets: read with :id_inventario; written field by field
    static QString sqlProdutos();
    static QString sqlEnderecos();
    static void escritaProdutos(db::UpdateSql& escrita);
    static void escritaEnderecos(db::UpdateSql& escrita);
    // Keys of new lines.
    static qint64 novaLinhaProduto();
    static qint64 novaLinhaEndereco();

    // ---- look-ups
    // Search texts of the code cells: products not yet lines, active addresses of the warehouse.
    QString pesquisaProdutos() const;
    QString pesquisaEnderecos() const;
    // A product by its code as typed; none when not registered.
    static std::optional<ProdutoCadastrado> produto(const QString& codigo);
    // An active address of warehouse `almoxarifado` by its code (ID_ENDERECO_ALMOXARIFADO,
    // DESCRICAO_ENDERECO, CODIGO_CAMARA, DESCRICAO_CAMARA, RUA, COLUNA, NIVEL, APTO); refused when
    // unknown, inactive or the operation's own address.
    QVariantMap endereco(double codigo, qint64 almoxarifado) const;

    // ---- rules of a save
    // `cadastrado`: the code's look-up found the product.
    void validaProduto(qint64 idLinha, const QString& codigo, bool cadastrado) const;
    void validaEndereco(const LinhaEndereco& linha, const QString& codigo, const QString& descricao) const;

    // ---- what protects a line from removal
    bool produtoContado(qint64 idLinha) const;
    long long contagensEndereco(qint64 idLinha) const;

    // ---- removal
    // Removes a line in one unit of work: `remocao` deletes it through its grid, whose delete hook
    // calls one of the two below. All of it or nothing.
    static void remove(const std::function<void()>& remocao);
    // Refused when the line was counted (or, by bar code, read in this inventory) unless the
    // inventory is pending; its occurrences go.
    void antesDeRemoverProduto(qint64 idLinha, qint64 sequencial, int situacao) const;
    // Refused when a box or pallet was counted at the address unless the inventory is pending; its
    // occurrences and the product lines of the boxes stored there go; a started inventory's boxes
    // there are unblocked.
    void antesDeRemoverEndereco(const LinhaEndereco& linha, int situacao) const;

    // ---- blocking
    // Blocks (1) or unblocks (0) the boxes stored at an address; each box commits on its own unless
    // a transaction is open on the connection (it then goes with it).
    void bloqueiaEtiquetasEndereco(qint64 idEndereco, int operacao) const;

    // ---- bulk inclusion, each in one unit of work
    // Every product of the warehouse.
    void incluiProdutosAlmoxarifado() const;
    // The addresses of a chamber not yet lines; false when none was added.
    bool incluiEnderecos(const FiltroEnderecos& filtro) const;
    long long enderecos() const;

    // ---- the chamber of the inclusion dialog
    // Search text of the chambers with addresses still to include.
    QString pesquisaCamaras() const;
    // An active chamber of the warehouse by its code (ID_CAMARA, CODIGO_CAMARA, DESCRICAO_CAMARA and
    // RUA, COLUNA, NIVEL, APTO not null where the chamber's layout has that part); empty when none.
    QVariantMap camara(qint64 codigo) const;

private:
    qint64 id_;
    qint64 almoxarifado_;
};

} // namespace inventario
