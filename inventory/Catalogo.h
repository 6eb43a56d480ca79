#pragma once

// The inventory's database objects as the screens use them: coded values with their texts,
// sequences, routines and the captions of the inventory screens' message boxes.

#include <QColor>
#include <QString>
#include <QVariant>

namespace catalogo {

// VORNA_PCP.INVENTARIO.SITUACAO
enum Situacao : int { Pendente = 0, Iniciado = 1, Finalizado = 2 };

inline QString descricaoSituacao(int situacao) {
    switch (situacao) {
    case Pendente:
        return QStringLiteral("Pendente");
    case Iniciado:
        return QStringLiteral("Iniciado");
    case Finalizado:
        return QStringLiteral("Finalizado");
    default:
        return {};
    }
}

// VORNA_PCP.INVENTARIO.CUSTO_MEDIO: item index of the cost combo.
enum CustoMedio : int { TabelaCusto = 0, CustoMedioAnterior = 1 };
inline QString descricaoCustoMedio(int custo) {
    return custo == CustoMedioAnterior ? QStringLiteral("Custo Medio Anterior")
                                       : QStringLiteral("Tabela Custo");
}

// VORNA_PCP.INVENTARIO.TIPO_OPERACAO ("I" for an operation of type "C").
inline const QString kTipoInventario = QStringLiteral("I");
inline const QString kTipoRetorno = QStringLiteral("R");
inline const QString kTipoBaixa = QStringLiteral("B");
inline const QString kTipoCorrecaoPallet = QStringLiteral("P");

// Text of an inventory's TIPO_OPERACAO as the list shows it.
inline QString descricaoTipoOperacaoInventario(const QString& tipo) {
    if (tipo == kTipoInventario)
        return QStringLiteral("Inventário");
    if (tipo == kTipoRetorno)
        return QStringLiteral("Retorno Estoque");
    if (tipo == kTipoCorrecaoPallet)
        return QStringLiteral("Correção de Pallet");
    return QStringLiteral("Baixa Estoque");
}

// Text of an operation's own TIPO_OPERACAO (VORNA_PCP.OPERACAO_INVENTARIO).
inline QString descricaoTipoOperacao(const QString& tipoOperacao) {
    if (tipoOperacao == QLatin1String("C"))
        return QStringLiteral("CONTAGEM");
    if (tipoOperacao == QLatin1String("R"))
        return QStringLiteral("RETORNO ETIQUETA");
    if (tipoOperacao == QLatin1String("B"))
        return QStringLiteral("BAIXA ETIQUETA");
    if (tipoOperacao == QLatin1String("P"))
        return QStringLiteral("CORREÇÃO DE PALLET");
    return {};
}

// Key of VORNA.CLAUSULA_IN under which the list keeps the situations it shows.
inline constexpr int kChaveSituacoes = 99;

// Sequences.
inline const QString kSqInventario = QStringLiteral("VORNA_PCP.SQ_INVENTARIO");
inline const QString kSqInventarioProduto = QStringLiteral("VORNA_PCP.SQ_INVENTARIO_PRODUTO");
inline const QString kSqInventarioEndereco = QStringLiteral("VORNA_PCP.SQ_INVENTARIO_ENDERECO");

// Routines (packages are schemas on PostgreSQL). Numeric arguments travel untyped.
inline const QString kIncluirProdutosAlmoxarifado =
    QStringLiteral("call vorna_pcp_pkg_inventario.incluir_produtos_almoxarifado(:id_inventario)");
// Blocks (1) or unblocks (0) the boxes stored at one address of an inventory; commits each box
// when p_commit is true (no transaction open on the caller's connection).
inline const QString kBloqueiaEtiquetasEndereco =
    QStringLiteral("call vorna_pcp_pkg_inventario.bloqueia_etiquetas_endereco(:P_ID_INVENTARIO, :P_OPERACAO, "
                   ":P_ID_ENDERECO_ALMOXARIFADO, :P_COMMIT)");

// Captions of the inventory screens' message boxes.
inline const QString kAdvertencia = QStringLiteral(".:: Advertência ::.");
inline const QString kConfirmacao = QStringLiteral(".:: Confirmação ::.");
inline const QString kInformacao = QStringLiteral(".:: Informação ::.");
inline const QString kErro = QStringLiteral(".:: Erro ::.");

// Marker comments of the list's and the detail's statements.
inline const QString kMarcaLista = QStringLiteral("/*PRG #8261*/");
inline const QString kMarcaDetalhe = QStringLiteral("/*PRG #8262*/");

// Reads a value as an integer the way the screens read codes: empty or not a number is 0.
inline qlonglong inteiro(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return 0;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return qlonglong(value.toDouble());
    bool ok = false;
    const qlonglong n = value.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// The last count of an inventory (`inventario`: an SQL expression of its key), null without counts:
// each product line's last count read backwards from the count index, not every count of it.
inline QString sqlUltimaContagem(const QString& inventario) {
    return QStringLiteral("(select max(u.numero_contagem)\n"
                          "   from vorna_pcp.inventario_produto ip\n"
                          "  cross join lateral (select ic.numero_contagem\n"
                          "                        from vorna_pcp.inventario_contagem ic\n"
                          "                       where ic.id_inventario_produto = ip.id_inventario_produto\n"
                          "                       order by ic.numero_contagem desc\n"
                          "                       limit 1) u\n"
                          "  where ip.id_inventario = %1)")
        .arg(inventario);
}

// The count an inventory is at (`inventario`: an SQL expression of its key): its last count, 1
// without counts. Counts are taken only of released counts (the readers' routine refuses the
// others, and a release is removed only while nothing was counted in it), so only the released
// counts after the first are probed, each stopping at the first product line counted in it: a
// pending inventory, or one at its first count, visits no product line.
inline QString sqlContagemAtual(const QString& inventario) {
    return QStringLiteral(
               "coalesce((select max(cc.numero_contagem_liberada)\n"
               "            from vorna_pcp.controle_contagem_inventario cc\n"
               "           where cc.id_inventario = %1\n"
               "             and cc.numero_contagem_liberada > 1\n"
               "             and exists (select 1\n"
               "                           from vorna_pcp.inventario_produto ip\n"
               "                           join vorna_pcp.inventario_contagem ic\n"
               "                             on ic.id_inventario_produto = ip.id_inventario_produto\n"
               "                            and ic.numero_contagem = cc.numero_contagem_liberada\n"
               "                          where ip.id_inventario = cc.id_inventario)), 1)")
        .arg(inventario);
}

// Colours of the closing grids' bands: the stock side, the counted side, and what the user acts on
// or reads as the outcome (update according to the count, the difference).
inline const QColor kCorEstoque{0x7A, 0xBB, 0xFC};
inline const QColor kCorContagem{0x94, 0xF3, 0xA5};
inline const QColor kCorDestaque{0xFF, 0xFF, 0x9F};

} // namespace catalogo
