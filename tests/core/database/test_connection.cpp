// Sessions: units of work, rollback, disposal of the pool, and the Polish
// errors of the database layer.

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "support/test_environment.h"

#include <QDir>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

using namespace vantorelle;
using vantorelle::testing::TestEnvironment;

// Each slot runs on a fresh environment and database prepared by init(). A slot whose name ends in
// _data supplies the rows for the slot of the same name without the suffix.
class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unit_of_work_isolation();
    void transaction_rolls_back_unless_committed();
    void dispose_all_reopens_idle_sessions();
    void dispose_all_under_open_transaction();
    void statement_errors_are_polish_sentences_data();
    void statement_errors_are_polish_sentences();
    void database_path_is_a_directory();
    void session_on_worker_thread();
    void writer_waits_for_a_held_lock();
    void read_then_write_waits_for_another_writer();
    void nested_transaction_data();
    void nested_transaction();
    void outer_commit_after_a_rollback_underneath_fails();
    void db_file_path_follows_data_directory();

private:
    // Owned per test; it is created in init() and released in cleanup().
    std::unique_ptr<TestEnvironment> m_env;
};

void TestConnection::init()
{
    // The environment must exist first, because init_db() with no path prepares the database at
    // the default path.
    m_env = std::make_unique<TestEnvironment>();
    db::init_db();
}

void TestConnection::cleanup()
{
    // Destroying the environment after each test leaves nothing behind for the next one.
    m_env.reset();
}

void TestConnection::unit_of_work_isolation()
{
    db::Session writer;
    db::Session reader;
    // begin() opens the unit of work without a Transaction guard, so commit() must be called by
    // hand below.
    writer.begin();
    writer.exec(QStringLiteral("INSERT INTO sync_meta (collection, cursor) VALUES (?, ?)"),
                {QStringLiteral("products"), QStringLiteral("2024-01-01T00:00:00Z")});
    // The writer sees its own change; another session does not, and can
    // still read while the write is open.
    QCOMPARE(writer.scalar(QStringLiteral("SELECT count(*) FROM sync_meta"))->toInt(), 1);
    // A count of 0 shows the uncommitted insert is invisible to the other session, and that this
    // read does not block on the open write.
    QCOMPARE(reader.scalar(QStringLiteral("SELECT count(*) FROM sync_meta"))->toInt(), 0);
    writer.commit();
    // After the commit the reader sees the row, with the value that was bound as a parameter.
    QCOMPARE(reader.scalar(QStringLiteral("SELECT cursor FROM sync_meta WHERE collection = ?"),
                           {QStringLiteral("products")})
                 ->toString(),
             QStringLiteral("2024-01-01T00:00:00Z"));
}

void TestConnection::transaction_rolls_back_unless_committed()
{
    db::Session session;
    try {
        // The insert into the missing table throws before commit(). The guard is then destroyed
        // during unwinding and rolls back the first insert as well.
        db::Transaction tx(session);
        session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Nieudany')"));
        session.exec(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
        tx.commit();
        QFAIL("a statement on a missing table succeeded");
    } catch (const db::DatabaseError&) {
    }
    // After the rollback the session is idle again and can run the next unit of work.
    QVERIFY(!session.in_transaction());
    QCOMPARE(session.scalar(QStringLiteral("SELECT count(*) FROM products"))->toInt(), 0);
    {
        db::Transaction tx(session);
        session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Zapisany')"));
        tx.commit();
    }
    // A separate session confirms that the commit reached the database file, not only this
    // connection.
    db::Session other;
    QCOMPARE(other.scalar(QStringLiteral("SELECT name FROM products"))->toString(), QStringLiteral("Zapisany"));
}

void TestConnection::dispose_all_reopens_idle_sessions()
{
    db::Session session;
    session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Mleko')"));
    // dispose_all closes the pooled connections. An idle session reopens on its next statement,
    // and the row written before is still there.
    db::dispose_all();
    QCOMPARE(session.scalar(QStringLiteral("SELECT count(*) FROM products"))->toInt(), 1);
    // The reopened connection gets the same settings.
    QCOMPARE(session.scalar(QStringLiteral("PRAGMA busy_timeout"))->toInt(), 5000);
}

void TestConnection::dispose_all_under_open_transaction()
{
    db::Session session;
    session.begin();
    session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Utracony')"));
    // Disposing while a transaction is open discards its uncommitted insert.
    db::dispose_all();
    // The unit of work is gone: the next statement says so instead of
    // silently continuing outside a transaction.
    QVERIFY_THROWS_EXCEPTION(db::DatabaseError, session.exec(QStringLiteral("SELECT count(*) FROM products")));
    QVERIFY(!session.in_transaction());
    // After the error the session runs outside a transaction again, and a count of 0 shows the
    // insert was lost rather than committed.
    QCOMPARE(session.scalar(QStringLiteral("SELECT count(*) FROM products"))->toInt(), 0);
}

void TestConnection::statement_errors_are_polish_sentences_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("fragment");

    // Each row is a different failing statement: a syntax error, an unknown table and a NOT NULL
    // violation. All three must begin with the same Polish prefix.
    QTest::newRow("syntax") << "SELEKT 1" << "Błąd bazy danych";
    QTest::newRow("missing table") << "SELECT * FROM brak" << "Błąd bazy danych";
    QTest::newRow("not null") << "INSERT INTO products (name) VALUES (NULL)" << "Błąd bazy danych";
}

void TestConnection::statement_errors_are_polish_sentences()
{
    QFETCH(QString, sql);
    QFETCH(QString, fragment);
    db::Session session;
    try {
        session.exec(sql);
        QFAIL("the statement succeeded");
    } catch (const db::DatabaseError& error) {
        // The message must be a single sentence: it starts with the prefix, ends with a period and
        // has no line break.
        QVERIFY2(error.message().startsWith(fragment), qPrintable(error.message()));
        QVERIFY(error.message().endsWith(QLatin1Char('.')));
        QVERIFY(!error.message().contains(QLatin1Char('\n')));
        // what() gives the same text as message(), in UTF-8, so code that catches std::exception
        // shows the same sentence.
        QCOMPARE(QString::fromUtf8(error.what()), error.message());
    }
}

void TestConnection::database_path_is_a_directory()
{
    const QString path = m_env->path(QStringLiteral("katalog.db"));
    QVERIFY(QDir().mkpath(path));
    try {
        // init_db refuses a directory at the database path with a DatabaseError instead of opening
        // it.
        db::init_db(path);
        QFAIL("a directory was opened as a database");
    } catch (const db::DatabaseError& error) {
        QVERIFY2(error.message().contains(QStringLiteral("Nie można otworzyć")), qPrintable(error.message()));
    }
    // The refusal leaves the directory in place.
    QVERIFY(QFileInfo(path).isDir());
}

void TestConnection::session_on_worker_thread()
{
    // The synchronisation worker opens its own session on its own thread.
    QString seen;
    QString failure;
    // The results are captured by reference and written only by the worker. They are read only
    // after wait() has returned. QTest macros stay on the test thread, so failures come back as
    // text.
    QThread* worker = QThread::create([&] {
        try {
            db::Session session;
            db::Transaction tx(session);
            session.exec(QStringLiteral("INSERT INTO sync_meta (collection, cursor) VALUES ('diets', 'c1')"));
            tx.commit();
            seen = session.scalar(QStringLiteral("SELECT cursor FROM sync_meta"))->toString();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    });
    worker->start();
    // A hang fails here after 30 s instead of blocking the whole run.
    QVERIFY(worker->wait(30000));
    delete worker;
    QCOMPARE(failure, QString());
    QCOMPARE(seen, QStringLiteral("c1"));
    // A session on the test thread sees the worker's commit.
    db::Session here;
    QCOMPARE(here.scalar(QStringLiteral("SELECT cursor FROM sync_meta"))->toString(), QStringLiteral("c1"));
}

void TestConnection::writer_waits_for_a_held_lock()
{
    // A second writer waits for the lock (up to the busy timeout) instead of
    // failing at once: the interface keeps saving while a sync writes.
    QSemaphore locked;
    QString failure;
    QThread* holder = QThread::create([&] {
        try {
            db::Session session;
            db::Transaction tx(session);
            session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Z synchronizacji')"));
            // Released once the insert holds the write lock inside the open transaction. The catch
            // releases too, so the test thread never waits the full 30 s.
            locked.release();
            // The lock is held for 400 ms, well under the 5000 ms busy timeout, so the second
            // writer should wait and then succeed.
            QThread::msleep(400);
            tx.commit();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
            locked.release();
        }
    });
    holder->start();
    QVERIFY(locked.tryAcquire(1, 30000));
    db::Session session;
    QString waiting_failure;
    try {
        // This insert runs without a guard and must block until the holder commits.
        session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Z interfejsu')"));
    } catch (const db::DatabaseError& error) {
        waiting_failure = error.message();
    }
    QVERIFY(holder->wait(30000));
    delete holder;
    QCOMPARE(failure, QString());
    QCOMPARE(waiting_failure, QString());
    // Two rows: the holder's and this one.
    QCOMPARE(session.scalar(QStringLiteral("SELECT count(*) FROM products"))->toInt(), 2);
}

void TestConnection::read_then_write_waits_for_another_writer()
{
    // A unit of work that reads before it writes, started while another
    // connection holds the write lock, waits for that writer instead of
    // failing when its first write finds its read snapshot outdated.
    QSemaphore locked;
    QString failure;
    QThread* holder = QThread::create([&] {
        try {
            db::Session session;
            db::Transaction tx(session);
            session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Z synchronizacji')"));
            locked.release();
            QThread::msleep(300);
            tx.commit();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
            locked.release();
        }
    });
    holder->start();
    QVERIFY(locked.tryAcquire(1, 30000));
    db::Session session;
    QString waiting_failure;
    try {
        // The Transaction starts while the holder still owns the write lock.
        db::Transaction tx(session);
        const int before = session.scalar(QStringLiteral("SELECT count(*) FROM products"))->toInt();
        session.exec(QStringLiteral("INSERT INTO products (name) VALUES (?)"), {QStringLiteral("Po %1").arg(before)});
        tx.commit();
    } catch (const db::DatabaseError& error) {
        waiting_failure = error.message();
    }
    QVERIFY(holder->wait(30000));
    delete holder;
    QCOMPARE(failure, QString());
    QCOMPARE(waiting_failure, QString());
    // It read what the other writer had committed before it wrote.
    QCOMPARE(session.scalar(QStringLiteral("SELECT count(*) FROM products"))->toInt(), 2);
    // "Po 1" means the count read inside the transaction was 1, the holder's committed row. So the
    // wait happened before the read, not only at the first write; a stale snapshot would have
    // produced "Po 0".
    QCOMPARE(session.scalar(QStringLiteral("SELECT count(*) FROM products WHERE name = 'Po 1'"))->toInt(), 1);
}

void TestConnection::nested_transaction_data()
{
    QTest::addColumn<bool>("inner_commits");
    QTest::addColumn<bool>("outer_commits");
    QTest::addColumn<QStringList>("stored");
    // Names come back sorted, so "Wewnętrzny" precedes "Zewnętrzny". An outer rollback discards
    // both rows, even when the inner unit committed.
    QTest::newRow("both commit") << true << true << QStringList{"Wewnętrzny", "Zewnętrzny"};
    QTest::newRow("outer rolls back") << true << false << QStringList{};
    QTest::newRow("inner rolls back") << false << true << QStringList{"Zewnętrzny"};
    QTest::newRow("neither commits") << false << false << QStringList{};
}

void TestConnection::nested_transaction()
{
    // A service called inside a caller's unit of work: its commit belongs
    // to the enclosing unit, and its rollback undoes only its own changes.
    QFETCH(bool, inner_commits);
    QFETCH(bool, outer_commits);
    QFETCH(QStringList, stored);
    db::Session session;
    db::Session other;
    {
        db::Transaction outer(session);
        session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Zewnętrzny')"));
        {
            // The inner guard nests inside the outer unit on the same session. Without commit(),
            // its destructor undoes only the inner insert.
            db::Transaction inner(session);
            session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Wewnętrzny')"));
            if (inner_commits) {
                inner.commit();
            }
        }
        // Whether or not the inner unit committed, the outer transaction is still open.
        QVERIFY(session.in_transaction());
        // Nothing is visible to another connection before the outer commit.
        QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM products"))->toInt(), 0);
        if (outer_commits) {
            outer.commit();
        }
    }
    QVERIFY(!session.in_transaction());
    QStringList names;
    // Reading through the other session shows what actually reached the database.
    QSqlQuery q = other.exec(QStringLiteral("SELECT name FROM products ORDER BY name"));
    while (q.next()) {
        names << q.value(0).toString();
    }
    QCOMPARE(names, stored);
}

void TestConnection::outer_commit_after_a_rollback_underneath_fails()
{
    // Code inside a unit of work rolled the whole session back: the outer
    // commit must not report its writes as saved.
    db::Session session;
    db::Transaction outer(session);
    session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Utracony')"));
    {
        db::Transaction inner(session);
        // rollback() on the session ends the whole transaction, including the outer insert.
        session.rollback();
    }
    // The outer guard finds its transaction gone and throws instead of reporting success.
    QVERIFY_THROWS_EXCEPTION(db::DatabaseError, outer.commit());
    QCOMPARE(session.scalar(QStringLiteral("SELECT count(*) FROM products"))->toInt(), 0);
}

void TestConnection::db_file_path_follows_data_directory()
{
    // reset restores the default path, which is derived from the environment's data directory.
    // set_db_file_path then overrides it with the given path as it stands.
    db::reset_db_file_path();
    QCOMPARE(db::db_file_path(), QDir(m_env->dataDir()).absoluteFilePath(QStringLiteral("diet_planner.db")));
    QVERIFY(QFileInfo(db::db_file_path()).isAbsolute());
    db::set_db_file_path(m_env->path(QStringLiteral("inna.db")));
    QCOMPARE(db::db_file_path(), m_env->path(QStringLiteral("inna.db")));
}

QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
