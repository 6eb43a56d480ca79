#pragma once

#include <QObject>
#include <QPointer>

namespace db {
class Database;
}
namespace ui {
class LanguageDispatcher;
}

// The library's data module: the database "Data_Base" every query uses, and the language dispatcher.
class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* owner = nullptr);
    ~TDataModule_Library() override;

    db::Database* Database1 = nullptr;
    ui::LanguageDispatcher& siLangDispatcher_Main;

    void DataModuleCreate();
    // Runs when Database1 opens a connection of its own from its parameter list.
    void Database1AfterConnect();
    void SetEmpresa(double empresa);

    // Design-time parameters; SERVER NAME, USER NAME and PASSWORD come from the deployment
    // (VORNA_SERVER_NAME, VORNA_USER_NAME, VORNA_PASSWORD).
    static QStringList designParams();
};

extern QPointer<TDataModule_Library> DataModule_Library;

// The role password of the deployment (VORNA_ROLE_PASSWORD); empty when not configured.
QString SenhaPapel();
// Raises a configuration message when the database asks for a role password and this deployment
// has none.
void VerificaSenhaPapel(const QString& alias);
extern const char* const kSenhaPapelAusente;

// Reads a company or language number from the parameter list: 1 when missing or not a number.
double ParametroNumerico(const QString& text);
