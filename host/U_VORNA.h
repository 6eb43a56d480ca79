#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>

#include <optional>

namespace db {
class Database;
class Query;
} // namespace db

// Resources of the PROTHEUS integration; the resource name is the identifier without "ri".
enum TRecursoIntegracaoProtheus {
    riGRUPO,
    riFAMILIA,
    riPRODUTO,
    riRECEBIMENTOANIMAIS,
    riACERTOPECUARISTA,
    riABATE,
    riQUARTEIO,
    riDESOSSA,
    riRECLASSIFICACAO,
    riREPROCESSO,
    riINVENTARIO,
    riROMANEIOEXPEDICAO,
    riDEVOLUCAOFISICA,
    riRECEPCAOPRODUTO,
};

QString NomeRecursoProtheus(TRecursoIntegracaoProtheus recurso);

// Shared questions to the database "Data_Base". Each runs one statement on a query of its own.
QString NomeEmpresa(double codigoEmpresa);
std::optional<QImage> LogotipoEmpresa();
QString UsuarioBanco();
QVariant BuscaValor(const QString& tabela, const QString& campo, const QString& campoChave,
                    const QVariant& valorChave, const QString& condicaoExtra = {});
QVariant EmpresaAtual();
double ProximoSequencial(const QString& sequence);
QDateTime DataHoraServidor();
bool RegistroAlterado(const db::Query* query);
void LimpaClausulaIn(int chave);
void InsereClausulaIn(int chave, const QVariant& valor);
bool IntegracaoProtheusAtiva();
bool ExecutaRecursoProtheus(TRecursoIntegracaoProtheus recurso, const QString& chave, int operacao,
                            const QString& complemento = {});
bool RecursoIntegracaoConfigurado(const QString& nomeApi, const QString& nomeRecurso);
QVariant Iif(const QVariant& condicao, const QVariant& verdadeiro, const QVariant& falso);

// Reads the session parameter rows written by the host ("key=value" lines, in order) and deletes them.
QString CarregaParametrosSessao(db::Database& database);
