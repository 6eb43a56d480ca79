#include "DbFixture.h"

#include "platform/db/Transaction.h"

// Savepoints are counted per connection: one connection's nesting never names another's.
TEST_F(DbFixture, SavepointDepthIsPerConnection) {
    PGconn* outro = PQconnectdb(test_.conninfo().c_str());
    ASSERT_EQ(PQstatus(outro), CONNECTION_OK);
    {
        db::Database segundo("Outro_Banco");
        segundo.adoptHandle(outro);
        const db::Connection& a = database_->connection();
        const db::Connection& b = segundo.connection();
        db::TransactionScope ta(*database_);
        db::TransactionScope tb(segundo);
        {
            db::Savepoint a1(a);
            db::Savepoint a2(a);
            db::Savepoint b1(b);
            EXPECT_EQ(db::Savepoint::depthOf(a), 2);
            EXPECT_EQ(db::Savepoint::depthOf(b), 1);
            // Released in another order than taken: each connection's own count stays right.
            a2.release();
            EXPECT_EQ(db::Savepoint::depthOf(a), 1);
            db::Savepoint a2bis(a);
            EXPECT_EQ(db::Savepoint::depthOf(a), 2);
            b1.release();
            EXPECT_EQ(db::Savepoint::depthOf(b), 0);
        }
        EXPECT_EQ(db::Savepoint::depthOf(a), 0);
        tb.commit();
        ta.commit();
    }
    PQfinish(outro);
}
