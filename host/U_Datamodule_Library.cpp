/*
 * Sets up the application's database object and prepares each connection it opens. The constructor
 * loads the parameter list and installs the after-connect handler, which checks the role password,
 * enables the role, sets the session's language parameters and selects the default company.
 * SetEmpresa can switch the company later on the same alias.
 */
#include "host/U_Datamodule_Library.h"

#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Language.h"

// The constructor doesn't fill this pointer; it turns null by itself when the module it points to
// is destroyed.
QPointer<TDataModule_Library> DataModule_Library;

// Blanks around the number are ignored and the decimal sign is a point: " 3 " gives 3, while
// "2,5", "abc" and an empty text give 1. A valid 0 stays 0.
double ParametroNumerico(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 1.0;
}

TDataModule_Library::TDataModule_Library(QObject* owner)
    : QObject(owner)
    , siLangDispatcher_Main(ui::mainLanguageDispatcher()) {
    setObjectName("DataModule_Library");
    Database1 = new db::Database("Data_Base", this);
    Database1->setObjectName("Database1");
    Database1->setParams(designParams());
    // The handler is in place before the constructor ends, so a connection opened afterwards gets
    // its session setup.
    Database1->afterConnect = [this](db::Database&) { Database1AfterConnect(); };
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library() = default;

QStringList TDataModule_Library::designParams() {
    QStringList params{
        "NET PROTOCOL=TNS",          "OPEN MODE=READ/WRITE", "SCHEMA CACHE SIZE=8",
        "LANGDRIVER=BLLT1PT0",       "SQLQRYMODE=SERVER",    "SQLPASSTHRU MODE=SHARED AUTOCOMMIT",
        "SCHEMA CACHE TIME=-1",      "MAX ROWS=-1",          "BATCH COUNT=200",
        "ENABLE SCHEMA CACHE=FALSE", "SCHEMA CACHE DIR=",    "ENABLE BCD=FALSE",
        "ENABLE INTEGERS=FALSE",     "LIST SYNONYMS=NONE",   "ROWSET SIZE=20",
        "BLOBS TO CACHE=6144",       "BLOB SIZE=8192",       "DEFAULT COMPANY=1"};
    // The environment is read at this call, so a variable changed later doesn't reach parameters
    // already set.
    params << "SERVER NAME=" + qEnvironmentVariable("VORNA_SERVER_NAME")
           << "USER NAME=" + qEnvironmentVariable("VORNA_USER_NAME")
           << "PASSWORD=" + qEnvironmentVariable("VORNA_PASSWORD");
    return params;
}

void TDataModule_Library::DataModuleCreate() {
    // Qt's own texts (standard buttons, context menus) follow the active language.
    siLangDispatcher_Main.setLoadQtTranslations(true);
}

// A const at namespace level is private to its source file by default; the extern declaration in
// the header is what lets other files use it.
const char* const kSenhaPapelAusente =
    "A senha do papel VORNA_USER não está configurada nesta instalação. Defina a variável "
    "VORNA_ROLE_PASSWORD com a senha configurada no banco de dados e abra o inventário novamente.";

QString SenhaPapel() {
    return qEnvironmentVariable("VORNA_ROLE_PASSWORD");
}

// A configured password ends the check without a query; only an empty one makes the database say
// whether it expects a password.
void VerificaSenhaPapel(const QString& alias) {
    if (!SenhaPapel().isEmpty())
        return;
    db::Query q(alias);
    q.setSql("SELECT vorna.senha_papel_configurada() configurada");
    q.open();
    if (q.field("configurada").asBoolean())
        throw core::Error(QString::fromUtf8(kSenhaPapelAusente));
}

// The order matters: the password check can raise an error before any session setting is made, and
// the role is enabled before the other procedures are called.
void TDataModule_Library::Database1AfterConnect() {
    db::Query q(Database1->alias());
    // The application role; its password is a deployment setting, checked by the server.
    const QString rolePassword = SenhaPapel();
    VerificaSenhaPapel(Database1->alias());
    // An empty password gets this far only when the database reports that none is configured, so
    // the role step is skipped.
    if (!rolePassword.isEmpty()) {
        q.setSql("SELECT vorna.habilitar_papel(:senha)");
        q.paramByName("senha").setAsString(rolePassword);
        q.execSql();
    }
    q.setSql("CALL vorna.set_nls_parameters()");
    q.execSql();
    q.setSql("CALL vorna_pkg_vorna.set_empresa(:empresa)");
    // The parameter list starts with DEFAULT COMPANY=1, which selects company 1 unless the list is
    // changed.
    q.paramByName("empresa").setAsFloat(ParametroNumerico(Database1->paramValue("DEFAULT COMPANY")));
    q.execSql();
}

void TDataModule_Library::SetEmpresa(double empresa) {
    db::Query q(Database1->alias());
    q.setSql("CALL vorna_pkg_vorna.set_empresa(:empresa)");
    q.paramByName("empresa").setAsFloat(empresa);
    q.execSql();
}
