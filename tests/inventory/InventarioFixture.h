#pragma once

#include "host/U_Datamodule_Library.h"
#include "inventory/Pesquisa.h"
#include "inventory/U_Inventario.h"
#include "inventory/U_InventarioDetalhe.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include "platform/core/Errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

// A fresh host database adopted as DBSync does, company 1 current, the inventory list shown, and
// scripted dialogs and searches.
class InventarioFixture : public ::testing::Test {
public:
    void SetUp() override {
        const std::string conninfo = conninfoDasTelas();
        conn_ = PQconnectdb(conninfo.c_str());
        ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
        module_ = std::make_unique<TDataModule_Library>();
        module_->Database1->adoptHandle(conn_);
        PQclear(PQexec(conn_, "call vorna_pkg_vorna.set_empresa(1)"));
        inventario::instalaPesquisador([this](const QString& sql, int, int, int, const QString&) {
            pesquisas_.push_back(sql);
            if (respostas_.empty())
                return QVariant();
            QVariant v = respostas_.front();
            respostas_.pop_front();
            return v;
        });
        F_Inventario = new TF_Inventario(nullptr);
        F_Inventario->show();
    }
    void TearDown() override {
        delete F_Inventario.data();
        inventario::instalaPesquisador({});
        module_.reset();
        PQfinish(conn_);
    }

    // The login the screens run as (the superuser when empty).
    virtual std::string usuario() const { return {}; }
    // How the screens' connection reaches the database.
    virtual std::string conninfoDasTelas() const {
        return usuario().empty() ? test_.conninfo() : test_.conninfoAs(usuario());
    }

    TF_Inventario& lista() { return *F_Inventario; }
    db::Query& mt() { return *F_Inventario->MainTable; }
    TF_InventarioDetalhe& detalhe() { return *F_InventarioDetalhe; }

    // Puts the list on an inventory (listing every situation of every company first).
    void vaiPara(int id) {
        lista().selecionaEmpresa(0);
        lista().CkB_Finalizado->setChecked(true);
        lista().B_LocalizaClick();
        ASSERT_TRUE(mt().locate(QStringLiteral("ID_INVENTARIO"), id)) << id;
    }

    // Opens the detail screen on the current inventory and runs script inside it.
    void altera(const std::function<void(TF_InventarioDetalhe&)>& script) {
        dialogs_->onModal(QStringLiteral("F_InventarioDetalhe"), [&](QDialog&) {
            script(detalhe());
            return int(QDialog::Rejected);
        });
        lista().B_AlteraClick();
    }
    void novo(const std::function<void(TF_InventarioDetalhe&)>& script) {
        dialogs_->onModal(QStringLiteral("F_InventarioDetalhe"), [&](QDialog&) {
            script(detalhe());
            return int(QDialog::Rejected);
        });
        lista().B_NovoClick();
    }

    // Runs an action as a handler does: silent aborts end it; returns false when it did not finish.
    static bool age(const std::function<void()>& f) {
        try {
            f();
            return true;
        } catch (const core::Abort&) {
            return false;
        }
    }

    QString ultimaMensagem() {
        const auto& m = dialogs_->messages();
        return m.empty() ? QString() : m.back().text;
    }
    std::string scalar(const std::string& sql) { return test_.scalar(sql); }

    testing_support::TestDatabase test_;
    PGconn* conn_ = nullptr;
    std::unique_ptr<TDataModule_Library> module_;
    ui::ScriptedDialogs::Scope dialogs_;
    std::deque<QVariant> respostas_;
    QStringList pesquisas_;
};
