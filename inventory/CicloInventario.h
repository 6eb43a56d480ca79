#pragma once

#include "platform/core/Errors.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace inventario {

// Which stock routines close the inventory: those of the labels' counts or those of the bar-code
// readings.
enum class Fechamento { Etiquetas, Leituras };

// How the PROTHEUS call after a finalization or its undo ended. Refused: the host told why and the
// situation went back (the stock change and the posting stay; a new finalization replaces them).
enum class Desfecho { Feito, RecusadoProtheus };

// Another workstation changed the inventory's situation first: nothing was written here.
class SituacaoAlterada : public core::Error {
public:
    SituacaoAlterada(int esperada, int armazenada);
    int esperada;
    int armazenada;
};

// Runs `statement` (inside a transaction) waiting a few seconds at most for locks another
// workstation holds on inventory `id`'s rows; past that, throws the error that says the inventory
// is being changed elsewhere and nothing was written (the caller's transaction is to be rolled back).
void comEsperaLimitada(qint64 id, const std::function<void()>& statement);

// The life cycle of one inventory document, whatever screen drives it: the stored header, the
// transitions of its situation (each a locked, checked write decided by the database), the stock
// routines, the posting to the integration API with its compensation, and the PROTHEUS call.
// A failure never writes the header again: the rollback restored what was stored.
class CicloInventario {
public:
    explicit CicloInventario(qint64 idInventario);

    qint64 id() const { return id_; }
    QString idTexto() const { return QString::number(id_); }

    // The stored header: the inventory row with the columns the list derives from it (situation
    // text, warehouse, company, operation flags, the last counted count, the bar-code readings), by
    // upper-case column name. Throws when the inventory no longer exists.
    QVariantMap cabecalho() const;
    // Stored situation; throws when the inventory no longer exists.
    int situacao() const;

    // What the life-cycle checks count.
    long long leiturasCodbar() const;
    long long contagensEtiquetas() const;
    // Label counts and bar-code readings of the inventory's products.
    long long leiturasRealizadas() const;
    // Other inventories of the warehouse with a later date (or the same date and a greater key).
    long long inventariosPosteriores() const;
    // Labels of the inventory's products registered in the warehouse after its finalization.
    long long etiquetasPosteriores() const;

    // Runs `gravacao` (a save of the header) in one transaction once the inventory row is locked:
    // waiting a few seconds at most for another workstation, then refused with a clear message.
    void gravaComTrava(const std::function<void()>& gravacao);

    // Pending to started: start time set and count 1 released, in one transaction.
    void iniciar();
    // Started to pending: refused while anything was read or a stock adjustment is left; the
    // release of count 1 goes with it.
    void desfazInicio();

    // Started to finalized for count `numeroContagem`: the stock routine of `fechamento` and the
    // "I" posting in one transaction (an earlier finalization's document still live at the API is
    // deleted first). `preparo`, when given, runs first in that transaction (what the closing adds to
    // the inventory goes with the finalization or not at all). Throws SituacaoAlterada or the failure
    // (after compensating the API).
    void finalizar(int numeroContagem, Fechamento fechamento, const std::function<void()>& preparo = {});
    // Finalized to started: the stock restored, the "D" posting (and for label counts the address
    // block) in one transaction.
    void desfazFinalizacao(int numeroContagem, Fechamento fechamento);

    // PROTHEUS after a finalization by label counts; refused, the situation goes back to started.
    Desfecho P_IntegraFinalizacao();
    // PROTHEUS after its undo; refused, the situation goes back to finalized with the end time
    // `fimAnterior` (read before the undo).
    Desfecho P_IntegraDesfazFinalizacao(const QVariant& fimAnterior);

    // Runs before every transition, outside its transaction, with the situation it leads to: the
    // screen that holds unsaved edits of the header saves them there (or refuses by throwing).
    void antesDeTransitar(std::function<void(int para)> gravaPendente) {
        antesDeTransitar_ = std::move(gravaPendente);
    }

    // How a wait for another workstation's lock on the inventory row is shown: the screen runs
    // `espera` (the wait itself, a few seconds at most) under its busy cursor and a window saying
    // `texto`. Unset, the wait runs plainly.
    using MostraEspera = std::function<void(const QString& texto, const std::function<void()>& espera)>;
    void mostraEspera(MostraEspera mostra) { mostraEspera_ = std::move(mostra); }

private:
    struct Transicao;
    void transita(const Transicao& t);
    // PROTHEUS for operation 0 ("I") or 2 ("D"); a refusal puts `de` back (only where `para` is
    // still stored) with the end time it had. False when refused.
    Desfecho P_IntegraProtheus(int operacao, int de, int para, const QVariant& fimAnterior);
    void P_CommitFinalizacao(int numeroContagem, Fechamento fechamento);
    void P_CommitDesfazFinalizacao(int numeroContagem);
    void P_LiberaPrimeiraContagem(bool libera);
    void P_BloqueiaEnderecos(int operacao);

    qint64 id_;
    std::function<void(int)> antesDeTransitar_;
    MostraEspera mostraEspera_;
};

} // namespace inventario
