/*
 * Checks what the data module does when it opens its own connection from a parameter list: it
 * takes the default company and switches to a password-protected database role. The fixture stores
 * the role's password hash and sets the parameters, and each test then chooses the environment
 * variable before calling open.
 */
#include "host/U_Datamodule_Library.h"
#include "host/U_VORNA.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// The data module opening a connection of its own from its parameter list runs its after-connect steps.
class OwnConnection : public ::testing::Test {
protected:
    void SetUp() override {
        // The upsert replaces any hash already stored for the role, so the tests know which
        // password matches.
        test_.exec("insert into vorna.papel_senha (papel, hash) values"
                   " ('vorna_user', public.crypt('s3nha-do-papel', public.gen_salt('bf')))"
                   " on conflict (papel) do update set hash = excluded.hash");
        module_.Database1->setParams({"SERVER NAME=" + QString::fromStdString(test_.conninfo()),
                                      "USER NAME=operador", "PASSWORD=", "DEFAULT COMPANY=2"});
    }
    // The environment belongs to the whole process. Without this, a password set by one test would
    // reach the one that needs it absent.
    void TearDown() override { qunsetenv("VORNA_ROLE_PASSWORD"); }
    // Declared before module_, so it is destroyed after it and the database outlives the module's
    // connection.
    testing_support::TestDatabase test_;
    TDataModule_Library module_;
};

} // namespace

TEST_F(OwnConnection, AfterConnectSetsTheCompanyAndEnablesTheRole) {
    qputenv("VORNA_ROLE_PASSWORD", "s3nha-do-papel");
    module_.Database1->open();
    EXPECT_EQ(EmpresaAtual().toInt(), 2);
    EXPECT_EQ(UsuarioBanco(), "operador");
    db::Query q("Data_Base");
    q.setSql("select current_user as papel, current_setting('DateStyle') as estilo");
    q.open();
    // The session now acts as the enabled role, while UsuarioBanco above still reports the login
    // user.
    EXPECT_EQ(q.field("papel").asString(), "vorna_user");
    EXPECT_EQ(q.field("estilo").asString(), "ISO, DMY");
}

TEST_F(OwnConnection, AWrongRolePasswordRefusesTheConnection) {
    qputenv("VORNA_ROLE_PASSWORD", "outra");
    EXPECT_THROW(module_.Database1->open(), db::DbError);
}

TEST_F(OwnConnection, UnreadableCompanyReadsAsOne) {
    qputenv("VORNA_ROLE_PASSWORD", "s3nha-do-papel");
    // An unreadable and an empty number both fall back to company 1.
    for (const char* text : {"DEFAULT COMPANY=abc", "DEFAULT COMPANY="}) {
        module_.Database1->setParams({"SERVER NAME=" + QString::fromStdString(test_.conninfo()), text});
        module_.Database1->open();
        EXPECT_EQ(EmpresaAtual().toInt(), 1) << text;
    }
    EXPECT_EQ(ParametroNumerico(" 3 "), 3);
    EXPECT_EQ(ParametroNumerico("x"), 1);
}

TEST_F(OwnConnection, AMissingRolePasswordIsAConfigurationMessage) {
    try {
        module_.Database1->open();
        ADD_FAILURE() << "opened without the role password";
    } catch (const core::Error& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(kSenhaPapelAusente));
    }
    // A database that asks for none needs none.
    test_.exec("delete from vorna.papel_senha");
    module_.Database1->open();
    EXPECT_EQ(EmpresaAtual().toInt(), 2);
}
