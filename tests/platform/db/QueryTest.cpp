/*
 * Runs the dataset layer against a real server, from rewriting statement text to paging through
 * large results. The SqlText tests need no connection, while the others take theirs from
 * DbFixture. There a Query sends the statement, and the raw helpers sql() and scalar() prepare
 * tables and check what really reached the server. The cached-update tests follow one order: edit
 * and post locally, applyUpdates to send the changes, then commitUpdates to clear the cache once
 * they are accepted.
 */
#include "platform/db/Query.h"
#include "platform/db/Error.h"
#include "platform/db/SqlText.h"
#include "platform/db/Transaction.h"
#include "tests/platform/db/DbFixture.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

using db::DatasetState;
using db::Query;

TEST(SqlText, NamedParametersSkipLiteralsCommentsAndCasts) {
    struct Case {
        const char* sql;
        const char* text;
        QStringList names;
    };
    // Placeholders are numbered by occurrence, names by first appearance without regard to case.
    // So ":a, :b, :a" becomes $1, $2, $3 but lists just a and b, and whoever binds the values has
    // to repeat a for $3. Colons inside quotes, comments, dollar-quoted bodies and :: casts stay
    // as they are.
    const Case cases[] = {
        {"select :a, :b, :a", "select $1, $2, $3", {"a", "b"}},
        {"select ':x' || \":y\" from t -- :z\n where c = :C",
         "select ':x' || \":y\" from t -- :z\n where c = $1",
         {"C"}},
        {"select 1::int /* :no */, :p1::text", "select 1::int /* :no */, $1::text", {"p1"}},
        {"do $$ begin x := :y; end $$", "do $$ begin x := :y; end $$", {}},
        {"select :1 from dual where a = :A and b = :a",
         "select $1 from dual where a = $2 and b = $3",
         {"1", "A"}},
        {"select 'it''s :q' , :r", "select 'it''s :q' , $1", {"r"}},
    };
    for (const auto& c : cases) {
        const auto parsed = db::parseNamedParameters(c.sql);
        EXPECT_EQ(parsed.text, QString(c.text)) << c.sql;
        EXPECT_EQ(parsed.names, c.names) << c.sql;
    }
    // Empty text counts as nothing but comments, so an unset statement and a commented-out one can
    // be treated alike.
    EXPECT_TRUE(db::isOnlyComments("  /* nothing */\n -- at all\n"));
    EXPECT_TRUE(db::isOnlyComments(""));
    EXPECT_FALSE(db::isOnlyComments("/* x */ update t set a = 1"));
}

TEST_F(DbFixture, AliasIsMatchedWithoutCaseAndRepeatedNamesTakeOneValue) {
    EXPECT_EQ(db::Database::find("data_base"), database_.get());
    EXPECT_EQ(db::Database::find("DATA_BASE"), database_.get());

    Query q("data_BASE");
    q.setSql(QStringList{"select :v::int + 1 as A, :V::text as b, :e::text is null as empty_is_null,",
                         "       :E as e"});
    // One value serves both :v and :V: 41 + 1 gives 42 for a, and b reads "41". The empty string
    // set for e reaches the server as NULL, which is why empty_is_null is true.
    q.paramByName("v").setAsInteger(41);
    q.paramByName("e").setAsString("");
    EXPECT_EQ(q.params().count(), 2);
    q.open();
    EXPECT_EQ(q.field("a").value().toInt(), 42);
    EXPECT_EQ(q.fieldByName("B").asString(), "41");
    EXPECT_TRUE(q.field("Empty_Is_Null").asBoolean());
    EXPECT_TRUE(q.field("e").isNull());
}

TEST_F(DbFixture, ValuesArriveTypedAndBoundValuesCannotChangeTheStatement) {
    sql("create table t (id integer, qty numeric(12,3), at timestamp(0), name varchar(40), big bigint)");
    // No alias is given, yet the query works on the fixture's database, where t was just created.
    Query ins;
    ins.setSql("insert into t values (:id, :qty, :at, :name, :big)");
    ins.paramByName("id").setAsInteger(1);
    ins.paramByName("qty").setAsFloat(10.5);
    ins.paramByName("at").setAsDateTime(QDateTime(QDate(2026, 12, 1), QTime(8, 30, 15)));
    // The quote and the drop statement travel as a bound value, so they are stored as plain text
    // and table t is still there to be read below.
    ins.paramByName("name").setAsString("x'); drop table t; --");
    // 9000000000 does not fit in 32 bits, so this fails if the parameter or the field narrows the
    // value on the way.
    ins.paramByName("big").setAsInteger(9000000000LL);
    EXPECT_EQ(ins.execSql(), 1);

    Query q;
    q.setSql("select * from t");
    q.open();
    EXPECT_EQ(q.field("ID").dataType(), db::FieldType::Integer);
    EXPECT_EQ(q.field("qty").value().typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(q.field("qty").asFloat(), 10.5);
    EXPECT_EQ(q.field("at").asDateTime(), QDateTime(QDate(2026, 12, 1), QTime(8, 30, 15)));
    EXPECT_EQ(q.field("name").asString(), "x'); drop table t; --");
    EXPECT_EQ(q.field("big").asInteger(), 9000000000LL);
}

// Numbers are read as the server writes them (a point for decimals whatever the C library's
// locale), to the ends of their ranges.
TEST_F(DbFixture, NumbersAreReadToTheEndsOfTheirRanges) {
    Query q;
    // A one followed by 400 zeros is beyond the largest double and reads as infinity, while its
    // tiny counterpart reads as 0. The float4 value must come back as the double 0.1: parsing the
    // server's text gives that, whereas widening a float would give about 0.10000000149.
    q.setSql("select -12.5::numeric a, 'NaN'::float8 b, '-Infinity'::float8 c, ('1' || repeat('0', "
             "400))::numeric d,"
             " ('-0.' || repeat('0', 400) || '1')::numeric e, 1.5e-300::float8 f, -2147483648 g,"
             " 9223372036854775807 h, 0.1::float4 i");
    q.open();
    EXPECT_EQ(q.field("a").value().toDouble(), -12.5);
    EXPECT_TRUE(std::isnan(q.field("b").value().toDouble()));
    EXPECT_EQ(q.field("c").value().toDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(q.field("d").value().toDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(q.field("e").value().toDouble(), 0.0);
    EXPECT_EQ(q.field("f").value().toDouble(), 1.5e-300);
    EXPECT_EQ(q.field("g").value(), QVariant(int(-2147483648LL)));
    EXPECT_EQ(q.field("h").value(), QVariant(qlonglong(9223372036854775807LL)));
    EXPECT_EQ(q.field("i").value().toDouble(), 0.1);
}

TEST_F(DbFixture, ServerErrorsCarryTheServerMessage) {
    Query q;
    q.setSql("select * from no_such_table");
    try {
        q.open();
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        // The message is the server's primary text alone, without a severity prefix, so an
        // exception raised in a function can be shown to the user word for word.
        EXPECT_EQ(e.message(), "relation \"no_such_table\" does not exist");
        EXPECT_EQ(e.sqlState(), "42P01");
    }
    // A failed open leaves the query closed, not half open with no rows.
    EXPECT_FALSE(q.isActive());

    Query raise;
    raise.setSql("do $$ begin raise exception 'Inventário já iniciado!'; end $$");
    try {
        raise.execSql();
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), "Inventário já iniciado!");
    }
}

// A statement kept prepared answers as one sent with its text, and is prepared again when the
// session lost it (discarded by other code, its table changed, the connection made again), except
// inside a transaction, which a failure has to end.
TEST_F(DbFixture, PreparedStatementsAreMadeAgainWhenTheSessionLostThem) {
    sql("create table p (id integer primary key, nome text)");
    sql("insert into p values (1, 'um'), (2, 'dois')");
    // Each call builds a new Query, so a statement that stays prepared between calls belongs to
    // the session and not to the object.
    const auto linha = [](int id) {
        Query q;
        q.setSql("select * from p where id = :id");
        q.setPrepared(true);
        q.paramByName("id").setAsInteger(id);
        q.open();
        QStringList valores;
        for (int c = 0; c < q.fieldCount(); ++c)
            valores << q.fieldAt(c).asString();
        return valores.join(',');
    };
    EXPECT_EQ(linha(1), "1,um");
    EXPECT_EQ(linha(2), "2,dois");
    EXPECT_EQ(db::execPrepared("Data_Base", "select nome from p where id = :id", {{"id", 2}}).text(0, 0),
              "dois");
    // Four runs leave two prepared statements, one for each distinct text: "select *" was reused
    // for the second id, and "select nome" was prepared once. The counting query is sent
    // unprepared and does not add to the number.
    EXPECT_EQ(scalar("select count(*) from pg_prepared_statements where statement like '%from p where%'"),
              "2");

    // The session forgets its statements behind the client's back, so the next run meets an error
    // and has to prepare again unseen by the caller.
    sql("deallocate all");
    EXPECT_EQ(linha(1), "1,um");
    // The new column changes what "select *" returns, and the server refuses to run the old plan
    // with a different result type. Preparing again brings the extra 7.
    sql("alter table p add column extra integer default 7");
    EXPECT_EQ(linha(1), "1,um,7");

    database_->startTransaction();
    sql("deallocate all");
    // The failed execution has already aborted the transaction, and the server would reject a
    // second attempt too. The error must therefore reach the caller, and the same call works after
    // the rollback.
    EXPECT_THROW(linha(2), db::DbError);
    database_->rollback();
    EXPECT_EQ(linha(2), "2,dois,7");

    // The session is ended from outside conn_. The first call afterwards reports the lost
    // connection instead of hiding it, and the second one runs on a new connection where nothing
    // is prepared yet.
    test_.exec("select pg_terminate_backend(" + std::to_string(PQbackendPID(conn_)) + ")");
    try {
        linha(1);
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.connectionLost()) << e.sqlState().toStdString();
    }
    EXPECT_EQ(linha(1), "1,um,7");
}

TEST_F(DbFixture, CommitOfAFailedTransactionIsReportedNotSilent) {
    sql("create table t (id integer primary key)");
    database_->startTransaction();
    EXPECT_TRUE(database_->inTransaction());
    EXPECT_THROW(db::exec("Data_Base", "insert into t values (1), (1)"), db::DbError);
    // The duplicate key has aborted the transaction. PostgreSQL answers COMMIT in that state with
    // a rollback and no error, so commit() has to notice it and throw; otherwise the caller would
    // believe the rows were saved. The transaction is over either way.
    EXPECT_THROW(database_->commit(), db::DbError);
    EXPECT_FALSE(database_->inTransaction());
}

TEST_F(DbFixture, EventsFireInOrder) {
    sql("create table t (id integer primary key, name text)");
    sql("insert into t values (1, 'a'), (2, 'b')");
    Query q;
    q.setSql("select id, name from t order by id");
    QStringList log;
    auto record = [&](const char* name) { return [&log, name](Query&) { log << name; }; };
    q.beforeOpen = record("BeforeOpen");
    q.afterOpen = record("AfterOpen");
    q.beforeInsert = record("BeforeInsert");
    q.onNewRecord = record("OnNewRecord");
    q.afterInsert = record("AfterInsert");
    q.beforePost = record("BeforePost");
    q.afterPost = record("AfterPost");
    q.beforeDelete = record("BeforeDelete");
    q.afterDelete = record("AfterDelete");
    q.beforeScroll = record("BeforeScroll");
    q.afterScroll = record("AfterScroll");
    q.beforeCancel = record("BeforeCancel");
    q.afterCancel = record("AfterCancel");

    q.open();
    q.next();
    q.append();
    q.field("id").setValue(3);
    q.post();
    q.remove();
    q.edit();
    q.cancel();
    // By call: open gives the first three names, next two, append five, post two, remove three and
    // cancel two. Moving to the new row scrolls inside the insert, with BeforeScroll ahead of
    // OnNewRecord. edit() adds nothing because no handler is set for it, and cancelling an edit
    // does not scroll.
    const QStringList expected{"BeforeOpen",   "AfterOpen",    "AfterScroll",  "BeforeScroll", "AfterScroll",
                               "BeforeInsert", "BeforeScroll", "OnNewRecord",  "AfterInsert",  "AfterScroll",
                               "BeforePost",   "AfterPost",    "BeforeDelete", "AfterDelete",  "AfterScroll",
                               "BeforeCancel", "AfterCancel"};
    EXPECT_EQ(log, expected);
}

TEST_F(DbFixture, AbortInBeforePostKeepsTheEdit) {
    sql("create table t (id integer)");
    Query q;
    q.setSql("select id from t");
    // Aborting here stops the post before the row is accepted. The dataset stays in Insert with
    // its values, so the user can fill in id and post again.
    q.beforePost = [](Query& ds) {
        if (ds.field("id").isNull())
            core::abort();
    };
    q.open();
    q.insert();
    EXPECT_THROW(q.post(), core::Abort);
    EXPECT_EQ(q.state(), DatasetState::Insert);
    q.field("id").setValue(7);
    q.post();
    EXPECT_EQ(q.state(), DatasetState::Browse);
    EXPECT_EQ(q.recordCount(), 1);
}

// Three rows and a query whose changes are held back until applied. In the update statements
// :OLD_ID takes the value the row had when read and :id the current one, which lets a key be
// changed; the mixed case of the names checks that they match regardless of it.
class CachedUpdates : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        sql("create table t (id integer primary key, name text not null)");
        sql("insert into t values (1, 'one'), (2, 'two'), (3, 'three')");
        upd = new db::UpdateSql(&q);
        upd->modifySql = {"update t set id = :id, name = :name", " where id = :OLD_ID"};
        upd->insertSql = {"insert into t (id, name) values (:ID, :Name)"};
        upd->deleteSql = {"delete from t where id = :old_id"};
        q.setSql("select id, name from t order by id");
        q.setCachedUpdates(true);
        q.setUpdateObject(upd);
        q.open();
    }
    // Destroyed with the fixture object, after TearDown has dropped database_ and closed conn_, so
    // a Query has to cope with its database going first.
    Query q;
    db::UpdateSql* upd = nullptr;
};

TEST_F(CachedUpdates, ApplyWritesChangesWithOldValues) {
    q.edit();
    q.field("id").setValue(10);
    q.field("NAME").setAsString("ten");
    q.post();
    // Posting to the cache keeps the original value: the update must look for id 1 to turn that
    // row into 10.
    EXPECT_EQ(q.field("id").oldValue().toInt(), 1);
    q.next();
    q.remove();
    q.append();
    q.field("id").setValue(4);
    q.field("name").setValue("four");
    q.post();
    EXPECT_TRUE(q.updatesPending());
    // Nothing has been sent yet, so the table still shows the three original rows.
    EXPECT_EQ(scalar("select string_agg(id || name, ',' order by id) from t"), "1one,2two,3three");

    q.applyUpdates();
    // Applying sends the changes; this call then empties the cache and makes the current values
    // the new originals.
    q.commitUpdates();
    EXPECT_FALSE(q.updatesPending());
    EXPECT_EQ(scalar("select string_agg(id || name, ',' order by id) from t"), "3three,4four,10ten");
}

TEST_F(CachedUpdates, RolledBackApplyKeepsTheCacheForARetry) {
    q.edit();
    q.field("name").setValue("uno");
    q.post();
    q.append();
    q.field("id").setValue(2); // duplicate key: the apply fails
    q.field("name").setValue("dos");
    q.post();
    {
        db::Transaction tx(*database_);
        // The update of row 1 succeeds before the insert of the duplicate 2 fails. Leaving the
        // block without commit() rolls both back, so the table shows "one" again while the cache
        // still holds both changes.
        EXPECT_THROW(q.applyUpdates(), db::DbError);
    }
    EXPECT_FALSE(database_->inTransaction());
    EXPECT_TRUE(q.updatesPending());
    EXPECT_EQ(scalar("select name from t where id = 1"), "one");

    // The cursor is still on the appended row. Editing it leaves it a pending insert, now with id
    // 5, so the retry sends one update and one insert.
    q.edit();
    q.field("id").setValue(5);
    q.post();
    {
        db::Transaction tx(*database_);
        q.applyUpdates();
        tx.commit();
    }
    // Called after the transaction has committed: clearing the cache earlier would lose the
    // changes if the commit failed.
    q.commitUpdates();
    EXPECT_EQ(scalar("select string_agg(id || name, ',' order by id) from t"), "1uno,2two,3three,5dos");
}

TEST_F(CachedUpdates, CancelUpdatesRestoresEveryRow) {
    q.edit();
    q.field("name").setValue("changed");
    q.post();
    q.last();
    q.remove();
    q.append();
    q.field("id").setValue(9);
    // This row has no name, which the table forbids, but nothing checks that here because the row
    // is never sent.
    q.post();
    q.cancelUpdates();
    EXPECT_FALSE(q.updatesPending());
    QStringList rows;
    // The edit, the deletion and the insertion are all undone, and the rows are back in their
    // original order.
    for (q.first(); !q.eof(); q.next())
        rows << q.field("id").asString() + q.field("name").asString();
    EXPECT_EQ(rows, (QStringList{"1one", "2two", "3three"}));
}

TEST_F(CachedUpdates, UpdateObjectOfCommentsWritesNothing) {
    upd->modifySql = {"/* nothing to write */", "-- really"};
    q.edit();
    q.field("name").setValue("x");
    q.post();
    // A statement made of comments is skipped without an error, which lets a dataset be edited on
    // screen with no write behind it. The table keeps "one".
    q.applyUpdates();
    q.commitUpdates();
    EXPECT_EQ(scalar("select name from t where id = 1"), "one");
}

TEST_F(DbFixture, PostWithoutCacheWritesAtOnceAndAFailureKeepsTheEdit) {
    sql("create table t (id integer primary key, name text)");
    sql("insert into t values (1, 'one')");
    Query q;
    db::UpdateSql upd;
    upd.insertSql = {"insert into t values (:id, :name)"};
    upd.deleteSql = {"delete from t where id = :OLD_id"};
    q.setUpdateObject(&upd);
    q.setSql("select * from t");
    q.open();
    q.append();
    q.field("id").setValue(1);
    // Without cached updates the insert runs inside post(), and the key 1 is already taken. The
    // dataset stays in Insert, so changing the id to 2 is enough for the second post to succeed.
    EXPECT_THROW(q.post(), db::DbError);
    EXPECT_EQ(q.state(), DatasetState::Insert);
    q.field("id").setValue(2);
    q.post();
    EXPECT_EQ(scalar("select count(*) from t"), "2");
    q.first();
    q.remove();
    EXPECT_EQ(scalar("select string_agg(id::text, ',') from t"), "2");
}

TEST_F(DbFixture, BookmarksLocateAndDisabledControls) {
    sql("create table t as select g as id, 'Name ' || g as name from generate_series(1, 5) g");
    Query q;
    q.setSql("select * from t order by id");
    int scrolls = 0;
    q.afterScroll = [&](Query&) { ++scrolls; };
    q.open();
    // Positions count from zero, so this is the row with id 4, the one the bookmark returns to
    // below.
    q.moveTo(3);
    const auto mark = q.bookmark();
    EXPECT_TRUE(q.locate("name", QVariant("name 2"), {.caseInsensitive = true, .partialKey = false}));
    EXPECT_EQ(q.field("id").asInteger(), 2);
    // Column names are separated by semicolons and matched in order with the list: name "Name 5"
    // and id 5 must both hold in the same row.
    EXPECT_TRUE(q.locate("NAME;id", QVariantList{"Name 5", 5}));
    EXPECT_FALSE(q.locate("name", QVariant("nobody")));
    // Every name begins with "Name", so the partial match stops at the first row, although an
    // earlier locate had gone to the fifth.
    EXPECT_TRUE(q.locate("name", QVariant("Name"), {.caseInsensitive = false, .partialKey = true}));
    EXPECT_EQ(q.field("id").asInteger(), 1);
    q.gotoBookmark(mark);
    EXPECT_EQ(q.field("id").asInteger(), 4);

    QSignalSpy resets(&q, &Query::reset);
    const int before = scrolls;
    // While controls are disabled the loop visits every row without scroll events or a reset.
    // Enabling them again emits a single reset, so attached views refresh once instead of once per
    // row.
    q.disableControls();
    for (q.first(); !q.eof(); q.next()) {
    }
    EXPECT_EQ(scrolls, before);
    EXPECT_EQ(resets.count(), 0);
    q.enableControls();
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(DbFixture, FieldSettingsSurviveReopening) {
    Query q;
    q.setSql("select 1234.5::numeric as peso, current_date as dia");
    // Settings can be given before the first open, when no field exists yet. Both this format and
    // the label set on the open field must still hold after closing and reopening.
    q.fieldSettings("PESO").displayFormat = ",0.000";
    q.open();
    q.field("peso").setDisplayLabel("Peso (kg)");
    EXPECT_EQ(q.field("peso").displayText(), "1.234,500");
    q.close();
    q.open();
    EXPECT_EQ(q.field("Peso").displayLabel(), "Peso (kg)");
    EXPECT_EQ(q.field("peso").displayText(), "1.234,500");
}

TEST_F(DbFixture, DetailFollowsItsMaster) {
    sql("create table m (id integer); insert into m values (1), (2)");
    sql("create table d (id integer, v text); insert into d values (1, 'a'), (1, 'b'), (2, 'c')");
    Query master, detail;
    master.setSql("select id from m order by id");
    detail.setSql("select v from d where id = :id order by v");
    master.open();
    // The detail's :id is matched by name with the master's id column. The value set by hand
    // serves the first open and finds two rows; master.next() then reruns the detail with 2,
    // leaving just "c".
    detail.setMasterSource(&master);
    detail.paramByName("id").setValue(1);
    detail.open();
    EXPECT_EQ(detail.recordCount(), 2);
    master.next();
    EXPECT_EQ(detail.recordCount(), 1);
    EXPECT_EQ(detail.field("v").asString(), "c");
}

TEST(SqlText, OrderByOfOutputColumnsIsFoundAtTheTopLevelOnly) {
    struct Case {
        const char* sql;
        QStringList columns; // empty: not ordered by columns alone
        QList<bool> descending, nullsFirst;
    };
    // An ORDER BY inside parentheses, quotes or a comment is passed over. Unquoted names are
    // folded to lower case and lose their qualifier, so i.ID gives "id", while "Nome" keeps its
    // case. Without a NULLS clause, descending puts NULLs first, as the server does. A trailing
    // limit, a column number or an expression yields no columns.
    const Case cases[] = {
        {"select * from (select a from t order by b) x\n/* Clausula ORDER BY */\n order by data desc, i.ID "
         "desc",
         {"data", "id"},
         {true, true},
         {true, true}},
        {"select 1 from t ORDER BY \"Nome\" ASC NULLS FIRST, b nulls last",
         {"Nome", "b"},
         {false, false},
         {true, false}},
        {"select 'order by x' from t -- order by y\n order by z", {"z"}, {false}, {false}},
        {"select a from t order by a limit 10", {}, {}, {}},
        {"select a from t order by 1", {}, {}, {}},
        {"select a from t order by lower(a)", {}, {}, {}},
        {"select a from t", {}, {}, {}},
        {"select a from t where b in (select c from u order by c)", {}, {}, {}},
    };
    for (const auto& c : cases) {
        const db::OrderByClause order = db::findOrderBy(c.sql);
        QStringList columns;
        QList<bool> descending, nullsFirst;
        for (const auto& item : order.items) {
            columns << item.column;
            descending << item.descending;
            nullsFirst << item.nullsFirst;
        }
        EXPECT_EQ(columns, c.columns) << c.sql;
        EXPECT_EQ(descending, c.descending) << c.sql;
        EXPECT_EQ(nullsFirst, c.nullsFirst) << c.sql;
        EXPECT_EQ(order.byColumns, !c.columns.isEmpty()) << c.sql;
    }
    // The offset is that of the word "order" itself: 15 characters of select, a line break and a
    // space come before it.
    EXPECT_EQ(db::findOrderBy("select a from t\n order by a").start, 17);
}

namespace {

// Every value of every row, in the order the dataset holds them.
QStringList rowsOf(Query& q) {
    QStringList rows;
    // Reads by index, so the cursor stays put and no scroll event fires. recordCount() covers just
    // the rows loaded so far, so a paged query needs fetchAll() first.
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList values;
        for (int c = 0; c < q.fieldCount(); ++c)
            values << q.valueAt(r, c).toString();
        rows << values.join('|');
    }
    return rows;
}

} // namespace

TEST_F(DbFixture, OnDemandPagesGiveTheRowsOfTheWholeStatementInItsOrder) {
    // Ties, NULLs and computed columns at the page boundaries.
    sql("create table item (id integer primary key, grp integer not null, nome text, valor numeric(8,2))");
    // The remainders make many rows share a value and leave NULLs in nome and valor. A page that
    // resumes after the last row read must therefore compare ties and NULLs correctly, or rows
    // would be skipped or repeated.
    sql("insert into item select g, g % 7, case when g % 5 = 0 then null else 'n' || (g % 13) end,"
        " case when g % 11 = 0 then null else (g % 17) * 1.5 end from generate_series(1, 2600) g");
    const char* orders[] = {
        "order by grp, id",          "order by grp desc",
        "order by nome nulls first", "order by valor desc nulls last, nome",
        "order by valor, nome desc", "order by rotulo desc",
    };
    for (const char* order : orders) {
        const QStringList text{"select id, grp, nome, valor, coalesce(nome, '-') || grp rotulo",
                               "  from item where id > :minimo", "/* Clausula ORDER BY */", order};
        Query whole;
        whole.setSql(text);
        whole.paramByName("minimo").setAsInteger(3);
        whole.open();
        Query paged;
        paged.setSql(text);
        paged.paramByName("minimo").setAsInteger(3);
        // The first page has 50 rows. ID is the unique key that separates rows equal in the
        // ordering columns, so each page knows exactly where the last one ended.
        paged.setFetchOnDemand(50, {"ID"});
        QSignalSpy fetched(&paged, &Query::rowsFetched);
        paged.open();
        EXPECT_EQ(paged.recordCount(), 50) << order;
        EXPECT_TRUE(paged.canFetchMore()) << order;
        // The total is known before the rows are loaded: 2600 less the three excluded by id > 3.
        EXPECT_EQ(paged.totalCount(), 2597) << order;
        paged.fetchMore();
        ASSERT_EQ(fetched.count(), 1) << order;
        EXPECT_EQ(fetched.at(0).at(0).toInt(), 50);
        // Later pages are larger than the first: rows 50 to 1049, both included, make 1000.
        EXPECT_EQ(fetched.at(0).at(1).toInt(), 1049);
        paged.fetchAll();
        EXPECT_FALSE(paged.canFetchMore()) << order;
        // Ordered by grp alone the whole statement may order ties its own way; the key decides them.
        if (QString(order) == "order by grp desc") {
            // Sorts the whole result by grp descending and then id ascending, the order the paged
            // query must produce. In the joined text, section 1 is grp and section 0 is id.
            QStringList expected = rowsOf(whole);
            std::stable_sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
                const auto ga = a.section('|', 1, 1).toInt(), gb = b.section('|', 1, 1).toInt();
                return ga != gb ? ga > gb : a.section('|', 0, 0).toInt() < b.section('|', 0, 0).toInt();
            });
            EXPECT_EQ(rowsOf(paged), expected) << order;
        } else if (QString(order) == "order by grp, id") {
            EXPECT_EQ(rowsOf(paged), rowsOf(whole)) << order;
        } else {
            // Ties in the order: the same rows, each once.
            QStringList expected = rowsOf(whole), got = rowsOf(paged);
            EXPECT_EQ(got.size(), expected.size()) << order;
            // Sorting both lists removes the tie order from the comparison, so a row lost or
            // fetched twice at a page boundary still shows up.
            got.sort();
            expected.sort();
            EXPECT_EQ(got, expected) << order;
        }
    }
}

TEST_F(DbFixture, OnDemandWalkLocateAndRefreshReachRowsNotFetchedYet) {
    sql("create table item (id integer primary key, nome text not null)");
    sql("insert into item select g, 'n' || g from generate_series(1, 2500) g");
    Query q;
    q.setSql("select id, nome from item order by id desc");
    q.setFetchOnDemand(20, {"ID"});
    q.open();
    ASSERT_EQ(q.recordCount(), 20);

    // A locate loads up to the row it finds; a miss reads to the end.
    EXPECT_TRUE(q.locate("NOME", QVariant("n1400")));
    EXPECT_EQ(q.field("ID").asInteger(), 1400);
    EXPECT_EQ(q.recordCount(), 2020);
    EXPECT_FALSE(q.locate("NOME", QVariant("n0")));
    EXPECT_EQ(q.recordCount(), 2500);
    EXPECT_EQ(q.totalCount(), 2500);

    // Walking with next() and a row refreshed in place.
    q.close();
    q.open();
    int walked = 0;
    // next() loads further pages as it reaches the end of the loaded rows, so eof() becomes true
    // after row 2500 and not after row 20.
    for (q.first(); !q.eof(); q.next())
        ++walked;
    EXPECT_EQ(walked, 2500);
    q.close();
    q.open();
    // last() has to load the remaining rows to land on id 1, the true last row, rather than on the
    // last row of the first page.
    q.last();
    EXPECT_EQ(q.field("ID").asInteger(), 1);
    q.refreshCurrentRow({{"NOME", "novo"}});
    EXPECT_EQ(q.field("NOME").asString(), "novo");

    // A statement without an ORDER BY is fetched whole.
    Query noOrder;
    // Without an ordering there is no position to resume from, so the page size is ignored and all
    // 2500 rows arrive on open.
    noOrder.setSql("select id, nome from item");
    noOrder.setFetchOnDemand(20, {"ID"});
    noOrder.open();
    EXPECT_EQ(noOrder.recordCount(), 2500);
    EXPECT_FALSE(noOrder.canFetchMore());
}
