#pragma once

#include "inventory/Catalogo.h"
#include "platform/core/Errors.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace db {
class UpdateSql;
}

namespace inventario {

// A header the rules refuse: the reason, whether it is told as an error or as information, and the
// field the user is to put right (upper-case name; empty when none).
class RecusaCabecalho : public core::Error {
public:
    enum class Aviso { Erro, Informacao };
    RecusaCabecalho(const QString& texto, Aviso aviso = Aviso::Erro, const QString& campo = {},
                    bool operacaoDesconhecida = false);
    Aviso aviso;
    QString campo;
    // The operation is not registered or not active: what the header took from it goes.
    bool operacaoDesconhecida;
};

// The header of an inventory as its rules read it.
struct Cabecalho {
    qint64 id = 0;
    qint64 almoxarifado = 0;
    // The operation code as typed (0 when empty or not a number).
    QString codigoOperacao;
    QString tipoOperacao;
    // The reason; null when none was given.
    QVariant motivo;
    QVariant motivoArmazenado;
    bool inclusao = false;
    // Null when none.
    QDate dataBase;
    int situacaoArmazenada = catalogo::Pendente;
    // What the save leads to: a start saves the header while it is still stored as pending.
    int situacaoDestino = catalogo::Pendente;
};

// An active inventory operation, as the header shows it.
struct Operacao {
    QString descricao;
    // 'I' for a count, otherwise the operation's own letter.
    QString tipo;
    QString descricaoTipo;
    bool contagemPallet = false;
    bool contagemEndereco = false;
    // Sector and both block reasons are set (address counting needs them).
    bool bloqueioParametrizado = false;
};

// The inventory header: its numbering, the rules of a save and the look-ups behind them, and the
// clean-up that goes before a deletion. Statements in CabecalhoInventario.cpp.
class CabecalhoInventario {
public:
    // The header row's own writes (fields as :FIELD, old values as :OLD_FIELD): a change never goes
    // over another workstation's change of the situation.
    static void escrita(db::UpdateSql& escrita);

    // Key of a new inventory.
    static qint64 proximoId();

    // The checks of a save, in order; throws RecusaCabecalho with the first that fails.
    // `utilizaDataBase`: the company works with a stock base date.
    static void valida(const Cabecalho& c, bool utilizaDataBase);

    // The base date is judged only while the header is, and stays, pending (a new one included),
    // so that an older inventory can still be started and its start undone.
    static bool julgaDataBase(const Cabecalho& c);

    // Description of an active reason registered for operation type `tipo`; null otherwise.
    static QVariant descricaoMotivo(qint64 idMotivo, const QString& tipo);
    // An active operation; none when unknown or inactive.
    static std::optional<Operacao> operacao(qint64 codigo);

    // Released counts nobody counted are removed, in a unit of work of their own (so that they stay
    // removed even when the deletion of the inventory fails afterwards).
    static void limpaContagensSemLeitura(qint64 idInventario);
};

} // namespace inventario
