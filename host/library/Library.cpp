#include "host/library/Library.h"

#include "framework/C_PesquisaGlobal5Report.h"
#include "framework/U_Listagem5.h"
#include "host/U_Datamodule_Library.h"
#include "host/U_Erro.h"
#include "host/U_VORNA.h"
#include "host/screens/U_ProcessarContabilizacaoInconsistencia.h"
#include "inventory/U_Inventario.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Language.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>

namespace library {
namespace {

Stage currentStage = Stage::Unloaded;
bool ownsApplication = false;

std::function<QDateTime()>& localClock() {
    static std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    return clock;
}

void require(Stage needed, const char* what) {
    if (currentStage == Stage::Released || currentStage == Stage::Unloaded)
        throw core::Error(QStringLiteral("A biblioteca de inventário não está carregada (%1).").arg(what));
    if (needed == Stage::Synchronised && currentStage != Stage::Synchronised)
        throw core::Error(QStringLiteral("DBSync deve ser chamado antes de %1.").arg(what));
}

template <class T> void release(QPointer<T>& ref) {
    T* object = ref.data();
    ref = nullptr;
    delete object;
}

} // namespace

Stage stage() {
    return currentStage;
}

void setLocalClock(std::function<QDateTime()> clock) {
    localClock() = clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); };
}

void Startup() {
    if (currentStage == Stage::Loaded || currentStage == Stage::Synchronised)
        return;
    ui::ensureApplication(&ownsApplication);
    // TF_PesquisaGlobal, TF_PesquisaGlobal2, TF_PesquisaGlobal5, TF_PesquisaGlobal5Report, in this order.
    framework::createSearchDialogs();
    F_Erro = new TF_Erro(nullptr);
    F_Erro->mostraInconsistencias = [] { P_MostraInconsistenciasContabeis(); };
    TF_Listagem5::instala();
    DataModule_Library = new TDataModule_Library(nullptr);
    // Dates are shown and read as day/month/year.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    currentStage = Stage::Loaded;
}

void DBSync(pg_conn* handle) {
    require(Stage::Loaded, "DBSync");
    if (!handle)
        throw core::Error(QStringLiteral("DBSync recebeu uma conexão vazia."));
    // Every exception that reaches the library's handlers is shown by the error dialog.
    ui::setExceptionHandler([](const std::exception& e) {
        if (F_Erro)
            F_Erro->Translate(e);
        else
            std::fprintf(stderr, "vorna_inventario: %s\n", e.what());
    });
    db::Database& database = *DataModule_Library->Database1;
    database.adoptHandle(handle);
    // No JIT compilation for the module's statements: under the company rule the planner prices
    // every row of a large table high enough to start the compiler, which then costs many times the
    // statement itself (the module's heavy routines turn it off the same way).
    db::Query semJit(database.alias());
    semJit.setSql(QStringLiteral("select set_config('jit', 'off', false)"));
    semJit.open();
    semJit.close();
    const QString params = CarregaParametrosSessao(database);
    database.setParamsText(params);
    bool ok = false;
    const int language = database.paramValue("LANGUAGE").trimmed().toInt(&ok);
    DataModule_Library->siLangDispatcher_Main.setActiveLanguage(ok ? language : 1);
    currentStage = Stage::Synchronised;
    // A deployment without the role password the database asks for is told so at once.
    try {
        VerificaSenhaPapel(database.alias());
    } catch (const core::Error& e) {
        ui::messageDialog(e.message(), QString::fromUtf8("Advertência"), ui::Icon::Warning, ui::Button::Ok);
    }
}

void Ex_F_Inventario(bool modal) {
    require(Stage::Synchronised, "Ex_F_Inventario");
    F_Inventario = new TF_Inventario(nullptr);
    const QDateTime server = DataHoraServidor();
    const QDateTime local = localClock()();
    if (!modal) {
        F_Inventario->show();
        return;
    }
    // 0.125 day = 3 hours; exactly 3 hours apart is accepted.
    const qint64 limit = 3 * 3600 * 1000LL;
    const qint64 diff = server.msecsTo(local);
    if (diff > limit || -diff > limit) {
        ui::messageDialog(QString::fromUtf8("Data/hora do servidor é muito diferente do computador local."),
                          QString::fromUtf8("Advertência"), ui::Icon::Warning, ui::Button::Ok);
    } else {
        ui::execModal(*F_Inventario);
    }
    release(F_Inventario);
}

void LibExit() {
    if (currentStage == Stage::Unloaded || currentStage == Stage::Released)
        return;
    framework::destroySearchDialogs();
    release(F_Erro);
    release(DataModule_Library);
    ui::setExceptionHandler({});
    currentStage = Stage::Released;
    if (ownsApplication) {
        // Windows left open without a modal loop go with the application object.
        release(F_Inventario);
        ui::releaseApplication();
        ownsApplication = false;
    }
}

} // namespace library
