#include "core/cloud/firestore_client.h"
#include "core/cloud/service_account_token.h"
#include "core/cloud/sync_http.h"
#include "support/firestore/firestore_standin.h"
#include "support/firestore/test_service_key.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace vantorelle;
using vantorelle::testing::FirestoreStandin;

namespace QTest {
template <>
char* toString(const PlainValue& value)
{
    return qstrdup(value.debug_text().toUtf8().constData());
}
} // namespace QTest

namespace {

const QString PROJECT = QStringLiteral("kuchnia-test");

QJsonObject body_of(const vantorelle::testing::StandinRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QList<vantorelle::testing::StandinRequest> requests_to(const FirestoreStandin& standin, const QString& suffix)
{
    QList<vantorelle::testing::StandinRequest> out;
    for (const auto& request : standin.requests()) {
        if (request.path.endsWith(suffix)) {
            out.append(request);
        }
    }
    return out;
}

FieldMap day_document(const QString& name, int patients)
{
    return FieldMap{{QStringLiteral("name"), name},
                    {QStringLiteral("patients"), patients},
                    {QStringLiteral("grams"), 120.0},
                    {QStringLiteral("deleted"), false},
                    {QStringLiteral("updated_at"), SERVER_TIMESTAMP}};
}

} // namespace

class TestFirestoreClient : public QObject {
    Q_OBJECT

private:
    FirestoreStandin m_standin;

    std::unique_ptr<FirestoreClient> emulator_client()
    {
        return std::make_unique<FirestoreClient>(PROJECT, QString(), FirestoreEndpoint::emulator(m_standin.host_port()));
    }

    void commit_docs(const QString& collection, int count)
    {
        auto client = emulator_client();
        QList<QJsonObject> writes;
        for (int i = 0; i < count; ++i) {
            writes.append(client->set_write(collection, QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')),
                                            day_document(QStringLiteral("n%1").arg(i), i)));
        }
        client->commit(writes);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_standin.start(0, &error), qPrintable(error));
    }

    void init()
    {
        m_standin.clear_requests();
        m_standin.set_accept_owner_token(true);
        m_standin.reset_faults();
    }

    void cleanupTestCase() { m_standin.stop(); }

    // ---- writes and reads ------------------------------------------------

    void write_then_read_keeps_every_kind()
    {
        auto client = emulator_client();
        const FieldMap data{{QStringLiteral("count"), 3},
                            {QStringLiteral("grams"), 2.0},
                            {QStringLiteral("active"), true},
                            {QStringLiteral("name"), QStringLiteral("Kasza jaglana")},
                            {QStringLiteral("nothing"), PlainValue()},
                            {QStringLiteral("meals"), PlainList{FieldMap{{QStringLiteral("g"), 0.5}, {QStringLiteral("n"), 1}}}}};
        const QList<QJsonObject> results = client->commit({client->set_write(QStringLiteral("products"), QStringLiteral("p1"), data)});
        QCOMPARE(results.size(), 1);
        QCOMPARE(client->writes, 1);

        const std::optional<FieldMap> back = client->get_document(QStringLiteral("products"), QStringLiteral("p1"));
        QVERIFY(back.has_value());
        QCOMPARE(back->value(QStringLiteral("count")).kind(), PlainValue::Kind::Integer);
        QCOMPARE(back->value(QStringLiteral("grams")).kind(), PlainValue::Kind::Double);
        QCOMPARE(back->value(QStringLiteral("active")).kind(), PlainValue::Kind::Bool);
        QCOMPARE(PlainValue(*back), PlainValue(data));
        QCOMPARE(client->reads, 1);
    }

    void absent_document_is_null()
    {
        auto client = emulator_client();
        QVERIFY(!client->get_document(QStringLiteral("products"), QStringLiteral("nie-ma")).has_value());
        // A document without fields reads as null too.
        m_standin.put_document(PROJECT, QStringLiteral("products"), QStringLiteral("empty"), QJsonObject());
        QVERIFY(!client->get_document(QStringLiteral("products"), QStringLiteral("empty")).has_value());
        QCOMPARE(client->reads, 0);
    }

    void server_time_transform()
    {
        auto client = emulator_client();
        const QJsonObject write = client->set_write(QStringLiteral("diets"), QStringLiteral("d1"), day_document(QStringLiteral("Lekka"), 4));
        const QJsonObject fields = write.value(QStringLiteral("update")).toObject().value(QStringLiteral("fields")).toObject();
        QVERIFY(!fields.contains(QStringLiteral("updated_at")));
        QCOMPARE(write.value(QStringLiteral("updateTransforms")).toArray(),
                 (QJsonArray{QJsonObject{{QStringLiteral("fieldPath"), QStringLiteral("updated_at")},
                                         {QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME")}}}));
        QVERIFY(!client->set_write(QStringLiteral("diets"), QStringLiteral("d1"), FieldMap{{QStringLiteral("a"), 1}})
                     .contains(QStringLiteral("updateTransforms")));

        // One commit of two writes: one server time for both, stored in the field.
        const QList<QJsonObject> first = client->commit(
            {write, client->set_write(QStringLiteral("diets"), QStringLiteral("d2"), day_document(QStringLiteral("Cukrzycowa"), 2))});
        QCOMPARE(first.size(), 2);
        const QString t1 = first.at(0).value(QStringLiteral("updateTime")).toString();
        QCOMPARE(first.at(1).value(QStringLiteral("updateTime")).toString(), t1);
        static const QRegularExpression rfc3339(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{3}|\\.\\d{6}|\\.\\d{9})?Z$"));
        QVERIFY2(rfc3339.match(t1).hasMatch(), qPrintable(t1));
        QCOMPARE(client->get_document(QStringLiteral("diets"), QStringLiteral("d1"))->value(QStringLiteral("updated_at")),
                 PlainValue(t1));

        // The next commit gets a strictly later time.
        const QList<QJsonObject> second = client->commit({write});
        const QString t2 = second.at(0).value(QStringLiteral("updateTime")).toString();
        QVERIFY2(vantorelle::testing::standin_parse_timestamp(t2) > vantorelle::testing::standin_parse_timestamp(t1),
                 qPrintable(t1 + QStringLiteral(" / ") + t2));
    }

    void commit_in_chunks_of_500()
    {
        auto client = emulator_client();
        QList<QJsonObject> writes;
        for (int i = 0; i < 501; ++i) {
            writes.append(client->set_write(QStringLiteral("chunks"), QStringLiteral("c%1").arg(i), FieldMap{{QStringLiteral("i"), i}}));
        }
        const int commits_before = m_standin.commit_count();
        const QList<QJsonObject> results = client->commit(writes);
        const auto sent = requests_to(m_standin, QStringLiteral(":commit"));
        QCOMPARE(m_standin.commit_count() - commits_before, 2);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(body_of(sent.at(0)).value(QStringLiteral("writes")).toArray().size(), 500);
        QCOMPARE(body_of(sent.at(1)).value(QStringLiteral("writes")).toArray().size(), 1);
        QCOMPARE(results.size(), 501);
        QCOMPARE(client->writes, 501);
        // Results in the order of the writes: the second commit's time is later.
        const QString t_first = results.first().value(QStringLiteral("updateTime")).toString();
        QCOMPARE(results.at(499).value(QStringLiteral("updateTime")).toString(), t_first);
        QVERIFY(results.last().value(QStringLiteral("updateTime")).toString() != t_first);
        QCOMPARE(client->get_document(QStringLiteral("chunks"), QStringLiteral("c500"))->value(QStringLiteral("i")), PlainValue(500));
    }

    void failing_second_chunk_keeps_the_first()
    {
        auto client = emulator_client();
        QList<QJsonObject> writes;
        for (int i = 0; i < 501; ++i) {
            writes.append(client->set_write(QStringLiteral("partial"), QStringLiteral("x%1").arg(i), FieldMap{{QStringLiteral("i"), i}}));
        }
        m_standin.fail_commit(2, 503, QByteArrayLiteral("{\"error\": \"busy\"}"));
        try {
            client->commit(writes);
            QFAIL("the failed chunk must raise");
        } catch (const FirestoreError& error) {
            QCOMPARE(error.status(), 503);
            QCOMPARE(error.message(), QStringLiteral("Firestore POST (default)/documents:commit -> HTTP 503: {\"error\": \"busy\"}"));
        }
        QCOMPARE(client->writes, 500);
        QVERIFY(client->get_document(QStringLiteral("partial"), QStringLiteral("x499")).has_value());
        QVERIFY(!client->get_document(QStringLiteral("partial"), QStringLiteral("x500")).has_value());
    }

    void empty_inputs_send_nothing()
    {
        auto client = emulator_client();
        QVERIFY(client->commit({}).isEmpty());
        QVERIFY(client->batch_get(QStringLiteral("products"), {}).isEmpty());
        QVERIFY(m_standin.requests().isEmpty());
    }

    void type_error_before_sending()
    {
        auto client = emulator_client();
        const FieldMap bad{{QStringLiteral("meta"), FieldMap{{QStringLiteral("when"), SERVER_TIMESTAMP}}}};
        QVERIFY_THROWS_EXCEPTION(FirestoreTypeError, client->set_write(QStringLiteral("products"), QStringLiteral("p"), bad));
        QVERIFY(m_standin.requests().isEmpty());
    }

    // ---- queries -----------------------------------------------------------

    void query_since_cursor_data()
    {
        QTest::addColumn<int>("cursor_index"); // -1: no cursor
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("from the beginning") << -1 << 0 << QStringList{"d000", "d001", "d002", "d003"};
        QTest::newRow("after the second") << 1 << 0 << QStringList{"d002", "d003"};
        QTest::newRow("after the last") << 3 << 0 << QStringList{};
        QTest::newRow("limit") << -1 << 2 << QStringList{"d000", "d001"};
    }

    void query_since_cursor()
    {
        QFETCH(int, cursor_index);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        const QString collection = QStringLiteral("q_%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        // Four documents, one commit each, so each has its own server time.
        QStringList times;
        for (int i = 0; i < 4; ++i) {
            auto writer = emulator_client();
            const auto results = writer->commit({writer->set_write(collection, QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')),
                                                                   day_document(QStringLiteral("n"), i))});
            times.append(results.at(0).value(QStringLiteral("updateTime")).toString());
        }
        // A document without the cursor field is never returned.
        m_standin.put_document(PROJECT, collection, QStringLiteral("legacy"), QJsonObject{{QStringLiteral("name"), QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("x")}}}});
        m_standin.clear_requests();

        auto client = emulator_client();
        const QString cursor = cursor_index < 0 ? QString() : times.at(cursor_index);
        const auto docs = client->query_since(collection, QStringLiteral("updated_at"), cursor, limit);
        QStringList ids;
        for (const auto& doc : docs) {
            ids.append(doc.first);
            QVERIFY(doc.second.value(QStringLiteral("patients")).isInteger());
        }
        QCOMPARE(ids, expected);
        QCOMPARE(client->reads, expected.size());

        const auto sent = requests_to(m_standin, QStringLiteral(":runQuery"));
        QCOMPARE(sent.size(), 1);
        const QJsonObject query = body_of(sent.at(0)).value(QStringLiteral("structuredQuery")).toObject();
        QCOMPARE(query.value(QStringLiteral("from")).toArray().at(0).toObject().value(QStringLiteral("collectionId")).toString(), collection);
        QCOMPARE(query.value(QStringLiteral("orderBy")).toArray().at(0).toObject().value(QStringLiteral("direction")).toString(),
                 QStringLiteral("ASCENDING"));
        QCOMPARE(query.contains(QStringLiteral("where")), !cursor.isEmpty());
        QCOMPARE(query.contains(QStringLiteral("limit")), limit > 0);
        if (!cursor.isEmpty()) {
            const QJsonObject filter = query.value(QStringLiteral("where")).toObject().value(QStringLiteral("fieldFilter")).toObject();
            QCOMPARE(filter.value(QStringLiteral("op")).toString(), QStringLiteral("GREATER_THAN"));
            QCOMPARE(filter.value(QStringLiteral("value")).toObject(), (QJsonObject{{QStringLiteral("timestampValue"), cursor}}));
        }
    }

    void server_times_come_with_0_3_6_or_9_digits()
    {
        // Firestore writes the fewest of 0, 3, 6 or 9 fraction digits, so a
        // later time can be the shorter text ("…:05Z" after "…:04.5Z"): the
        // cursor is compared by time, never as text.
        m_standin.set_time_seed(7);
        const QString collection = QStringLiteral("widths");
        QMap<int, QString> first_of_width; // fraction digits -> document id
        QStringList ids;
        QStringList times;
        QElapsedTimer waited;
        waited.start();
        // Whole seconds come only once the server clock's lead has passed, so
        // the loop writes on until every width was seen (generous bound).
        while (first_of_width.size() < 4 && waited.elapsed() < 120000) {
            auto writer = emulator_client();
            const QString id = QStringLiteral("w%1").arg(ids.size(), 5, 10, QLatin1Char('0'));
            const auto results = writer->commit({writer->set_write(collection, id, day_document(id, 1))});
            const QString time = results.at(0).value(QStringLiteral("updateTime")).toString();
            const qsizetype dot = time.indexOf(QLatin1Char('.'));
            const int digits = dot < 0 ? 0 : static_cast<int>(time.size() - dot - 2);
            QVERIFY2(digits == 0 || digits == 3 || digits == 6 || digits == 9, qPrintable(time));
            if (!times.isEmpty()) {
                QVERIFY2(vantorelle::testing::standin_parse_timestamp(time) > vantorelle::testing::standin_parse_timestamp(times.last()),
                         qPrintable(times.last() + QStringLiteral(" / ") + time));
            }
            first_of_width.insert(digits, id);
            ids.append(id);
            times.append(time);
        }
        QCOMPARE(first_of_width.keys(), (QList<int>{0, 3, 6, 9}));

        // From the first time of each width on, exactly the later documents.
        auto client = emulator_client();
        for (const QString& id : first_of_width) {
            const qsizetype at = ids.indexOf(id);
            QStringList later;
            for (const auto& doc : client->query_since(collection, QStringLiteral("updated_at"), times.at(at))) {
                later.append(doc.first);
            }
            QCOMPARE(later, ids.mid(at + 1));
        }
    }

    void request_history_is_bounded()
    {
        m_standin.set_request_history_limit(3);
        auto client = emulator_client();
        for (int i = 0; i < 5; ++i) {
            client->get_document(QStringLiteral("history"), QStringLiteral("h%1").arg(i));
        }
        QStringList paths;
        for (const auto& request : m_standin.requests()) {
            paths.append(request.path.section(QLatin1Char('/'), -1));
        }
        m_standin.set_request_history_limit(10000);
        QCOMPARE(paths, (QStringList{"h2", "h3", "h4"})); // the latest ones
    }

    void empty_collection_gives_no_rows_and_no_reads()
    {
        auto client = emulator_client();
        QVERIFY(client->query_since(QStringLiteral("nic_tu_nie_ma"), QStringLiteral("updated_at"), QString()).empty());
        QCOMPARE(client->reads, 0);
    }

    void batch_get_existing_only()
    {
        commit_docs(QStringLiteral("batch"), 3);
        m_standin.clear_requests();
        auto client = emulator_client();
        QStringList ids{QStringLiteral("d000"), QStringLiteral("brak"), QStringLiteral("d002")};
        for (int i = 0; i < 300; ++i) {
            ids.append(QStringLiteral("missing%1").arg(i));
        }
        const QMap<QString, FieldMap> found = client->batch_get(QStringLiteral("batch"), ids);
        QCOMPARE(found.keys(), (QStringList{QStringLiteral("d000"), QStringLiteral("d002")}));
        QCOMPARE(found.value(QStringLiteral("d002")).value(QStringLiteral("patients")), PlainValue(2));
        QCOMPARE(client->reads, 2);
        const auto sent = requests_to(m_standin, QStringLiteral(":batchGet"));
        QCOMPARE(sent.size(), 2); // 303 names in chunks of 300
        QCOMPARE(body_of(sent.at(0)).value(QStringLiteral("documents")).toArray().at(0).toString(),
                 QStringLiteral("projects/%1/databases/(default)/documents/batch/d000").arg(PROJECT));
    }

    // ---- failures ------------------------------------------------------------

    void error_body_cut_at_500_characters()
    {
        auto client = emulator_client();
        // Multi-byte characters: the cut counts characters, not bytes.
        const QString page = QString(QStringLiteral("żółć")).repeated(300);
        m_standin.fail_next_request(500, page.toUtf8());
        try {
            client->get_document(QStringLiteral("products"), QStringLiteral("p1"));
            QFAIL("HTTP 500 must raise");
        } catch (const FirestoreError& error) {
            QCOMPARE(error.status(), 500);
            QCOMPARE(error.message(),
                     QStringLiteral("Firestore GET (default)/documents/products/p1 -> HTTP 500: ") + page.left(500));
        }
    }

    void malformed_answer_is_an_error_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("query: not JSON") << "query" << QByteArray("<html>oops</html>");
        QTest::newRow("query: rows not objects") << "query" << QByteArray("[1, 2]");
        QTest::newRow("query: name not text") << "query" << QByteArray(R"([{"document": {"name": 5}}])");
        QTest::newRow("query: fields not a map") << "query" << QByteArray(R"([{"document": {"name": "a/b", "fields": [1]}}])");
        QTest::newRow("commit: results not a list") << "commit" << QByteArray(R"({"writeResults": 5})");
        QTest::newRow("commit: a list") << "commit" << QByteArray("[]");
        QTest::newRow("batch: object") << "batch" << QByteArray(R"({"found": 1})");
        QTest::newRow("get: list") << "get" << QByteArray("[]");
    }

    void malformed_answer_is_an_error()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, answer);
        auto client = emulator_client();
        m_standin.replace_next_answer(answer);
        try {
            if (operation == QLatin1String("query")) {
                client->query_since(QStringLiteral("products"), QStringLiteral("updated_at"), QString());
            } else if (operation == QLatin1String("commit")) {
                client->commit({client->delete_write(QStringLiteral("products"), QStringLiteral("gone"))});
            } else if (operation == QLatin1String("batch")) {
                client->batch_get(QStringLiteral("products"), {QStringLiteral("a")});
            } else {
                client->get_document(QStringLiteral("products"), QStringLiteral("a"));
            }
            QFAIL("a malformed answer must raise FirestoreError");
        } catch (const FirestoreError& error) {
            QCOMPARE(error.status(), 0);
            QVERIFY2(error.message().startsWith(QStringLiteral("Firestore ")), qPrintable(error.message()));
        }
    }

    void time_out_then_usable_again()
    {
        auto client = emulator_client();
        client->set_timeout_ms(300);
        m_standin.delay_next_response(3000);
        QVERIFY_THROWS_EXCEPTION(CloudTransportError, client->get_document(QStringLiteral("products"), QStringLiteral("p1")));
        commit_docs(QStringLiteral("after_timeout"), 1);
        client->set_timeout_ms(30000); // a busy machine must not fail the follow-up call
        QVERIFY(client->get_document(QStringLiteral("after_timeout"), QStringLiteral("d000")).has_value());
    }

    void dropped_connection_is_a_transport_error()
    {
        auto client = emulator_client();
        m_standin.set_drop_connections(true);
        bool raised = false;
        try {
            client->query_since(QStringLiteral("products"), QStringLiteral("updated_at"), QString());
        } catch (const CloudTransportError&) {
            raised = true;
        }
        m_standin.set_drop_connections(false);
        QVERIFY(raised);
    }

    void redirect_to_another_origin_is_not_followed()
    {
        // Same server, other origin: the bearer token must not be sent there.
        m_standin.put_document(PROJECT, QStringLiteral("redirected"), QStringLiteral("r"),
                               QJsonObject{{QStringLiteral("a"), QJsonObject{{QStringLiteral("integerValue"), QStringLiteral("1")}}}});
        m_standin.redirect_next(QStringLiteral("http://localhost:%1/v1/projects/%2/databases/(default)/documents/redirected/r")
                                    .arg(m_standin.port())
                                    .arg(PROJECT));
        auto client = emulator_client();
        QVERIFY_THROWS_EXCEPTION(CloudTransportError, client->get_document(QStringLiteral("redirected"), QStringLiteral("x")));
        QCOMPARE(m_standin.requests().size(), 1);

        // A redirect on the same origin is followed (a fresh client: the
        // refused redirect above leaves its connection in an aborted state).
        m_standin.redirect_next(QStringLiteral("/v1/projects/%1/databases/(default)/documents/redirected/r").arg(PROJECT));
        QVERIFY(emulator_client()->get_document(QStringLiteral("redirected"), QStringLiteral("x")).has_value());
    }

    void unauthorised_emulator_call_is_an_error()
    {
        m_standin.set_accept_owner_token(false);
        auto client = emulator_client();
        try {
            client->get_document(QStringLiteral("products"), QStringLiteral("p1"));
            QFAIL("401 must raise");
        } catch (const FirestoreError& error) {
            QCOMPARE(error.status(), 401);
        }
    }

    void emulator_host_from_environment()
    {
        qputenv("FIRESTORE_EMULATOR_HOST", m_standin.host_port().toLatin1());
        const FirestoreEndpoint endpoint = FirestoreEndpoint::from_environment();
        FirestoreClient client(PROJECT, QStringLiteral("/nonexistent/key.json"));
        std::optional<FieldMap> doc;
        try {
            doc = client.get_document(QStringLiteral("nope"), QStringLiteral("x"));
        } catch (const std::exception& error) {
            qunsetenv("FIRESTORE_EMULATOR_HOST");
            QFAIL(error.what());
        }
        qunsetenv("FIRESTORE_EMULATOR_HOST");
        QVERIFY(!endpoint.use_oauth);
        QCOMPARE(endpoint.api_root, QUrl(QStringLiteral("http://") + m_standin.host_port()));
        QVERIFY(!doc.has_value());
        QCOMPARE(m_standin.requests().last().authorization, QByteArrayLiteral("Bearer owner"));

        const FirestoreEndpoint production = FirestoreEndpoint::from_environment();
        QVERIFY(production.use_oauth);
        QCOMPARE(production.api_root.scheme(), QStringLiteral("https"));
        QCOMPARE(FirestoreClient(PROJECT, QString()).base_url(),
                 QStringLiteral("https://firestore.googleapis.com/v1/projects/%1/databases/(default)/documents").arg(PROJECT));
    }

    void usable_from_a_worker_thread()
    {
        commit_docs(QStringLiteral("threaded"), 2);
        int found = -1;
        QString failure;
        QThread* worker = QThread::create([&] {
            try {
                FirestoreClient client(PROJECT, QString(), FirestoreEndpoint::emulator(m_standin.host_port()));
                found = static_cast<int>(client.query_since(QStringLiteral("threaded"), QStringLiteral("updated_at"), QString()).size());
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
        });
        worker->start();
        QVERIFY(worker->wait(20000));
        delete worker;
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(found, 2);
    }
};

// The OAuth 2.0 service-account flow against the stand-in's token endpoint.
class TestFirestoreOAuth : public QObject {
    Q_OBJECT

private:
    FirestoreStandin m_standin;
    QTemporaryDir m_dir;
    QString m_key_path;

    std::unique_ptr<FirestoreClient> oauth_client(const QString& key_path)
    {
        FirestoreEndpoint endpoint;
        endpoint.api_root = m_standin.root_url();
        endpoint.use_oauth = true;
        return std::make_unique<FirestoreClient>(PROJECT, key_path, endpoint);
    }

    QString write_key(const QString& name, const QJsonObject& key)
    {
        const QString path = m_dir.filePath(name);
        vantorelle::testing::write_test_file(path, QJsonDocument(key).toJson());
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_standin.start());
        QVERIFY(!vantorelle::testing::shared_test_key_pair().private_pem.isEmpty());
        m_key_path = write_key(QStringLiteral("key.json"),
                               vantorelle::testing::service_account_json(vantorelle::testing::shared_test_key_pair(), PROJECT,
                                                                         m_standin.token_uri()));
    }

    void init()
    {
        m_standin.set_accept_owner_token(false);
        m_standin.set_trusted_public_key(vantorelle::testing::shared_test_key_pair().public_pem);
        m_standin.set_token_lifetime(3600);
        m_standin.reset_faults();
        m_standin.clear_requests();
    }

    void cleanupTestCase() { m_standin.stop(); }

    void token_obtained_once_and_reused()
    {
        auto client = oauth_client(m_key_path);
        const int before = m_standin.tokens_issued();
        QVERIFY(!client->get_document(QStringLiteral("products"), QStringLiteral("a")).has_value());
        QVERIFY(client->query_since(QStringLiteral("products"), QStringLiteral("updated_at"), QString()).empty());
        QCOMPARE(m_standin.tokens_issued() - before, 1);
        QCOMPARE(client->tokens_fetched(), 1);
        QCOMPARE(m_standin.last_scope(), QString::fromLatin1(firestore::DATASTORE_SCOPE));
        const auto requests = m_standin.requests();
        QCOMPARE(requests.size(), 3); // token, GET, runQuery
        QVERIFY(requests.at(1).authorization.startsWith("Bearer ya29."));
        QCOMPARE(requests.at(2).authorization, requests.at(1).authorization);
    }

    void token_refreshed_before_expiry()
    {
        // Two-second tokens are renewed after one second.
        m_standin.set_token_lifetime(2);
        auto client = oauth_client(m_key_path);
        client->get_document(QStringLiteral("products"), QStringLiteral("a"));
        QCOMPARE(client->tokens_fetched(), 1);
        QTest::qWait(1300);
        client->get_document(QStringLiteral("products"), QStringLiteral("a"));
        QCOMPARE(client->tokens_fetched(), 2);
        const auto requests = m_standin.requests();
        QVERIFY(requests.last().authorization != requests.at(1).authorization);
    }

    void refused_token_is_fetched_again_once()
    {
        auto client = oauth_client(m_key_path);
        client->get_document(QStringLiteral("products"), QStringLiteral("a"));
        m_standin.revoke_tokens();
        QVERIFY(!client->get_document(QStringLiteral("products"), QStringLiteral("a")).has_value());
        QCOMPARE(client->tokens_fetched(), 2);
    }

    void rejected_assertion_surfaces_without_secrets()
    {
        // The server trusts another key: the signature does not verify.
        m_standin.set_trusted_public_key(vantorelle::testing::other_test_key_pair().public_pem);
        auto client = oauth_client(m_key_path);
        try {
            client->get_document(QStringLiteral("products"), QStringLiteral("a"));
            QFAIL("a rejected assertion must raise");
        } catch (const ServiceAccountTokenError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("HTTP 400")), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("Invalid JWT Signature")), qPrintable(error.message()));
            QVERIFY(!error.message().contains(QStringLiteral("PRIVATE KEY")));
            const QByteArray pem_line = vantorelle::testing::shared_test_key_pair().private_pem.split('\n').value(2);
            QVERIFY(!QByteArray(error.what()).contains(pem_line));
        }
        // Nothing reached Firestore without a token.
        for (const auto& request : m_standin.requests()) {
            QCOMPARE(request.path, QStringLiteral("/token"));
        }
    }

    void bad_token_answer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        const QString malformed = QStringLiteral("Serwer tokenów zwrócił nieprawidłową odpowiedź.");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << malformed;
        QTest::newRow("no token") << 200 << QByteArray(R"({"expires_in": 3600})") << malformed;
        QTest::newRow("token breaking the header") << 200 << QByteArray(R"({"access_token": "a
X-Evil: 1"})") << malformed;
        QTest::newRow("lifetime not a number") << 200 << QByteArray(R"({"access_token": "abc", "expires_in": "soon"})") << malformed;
        QTest::newRow("server error without JSON") << 503 << QByteArray("busy")
                                                   << QStringLiteral("Serwer odrzucił żądanie tokenu dostępu (HTTP 503).");
        QTest::newRow("refusal with reason") << 400 << QByteArray(R"({"error": "invalid_grant", "error_description": "Account disabled."})")
                                             << QStringLiteral("Serwer odrzucił żądanie tokenu dostępu (HTTP 400): invalid_grant: Account disabled.");
    }

    void bad_token_answer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        m_standin.replace_next_token_answer(status, answer);
        auto client = oauth_client(m_key_path);
        try {
            client->get_document(QStringLiteral("products"), QStringLiteral("a"));
            QFAIL("a bad token answer must raise");
        } catch (const ServiceAccountTokenError& error) {
            QCOMPARE(error.message(), expected);
        }
        QCOMPARE(m_standin.requests().size(), 1); // only the token request
    }

    void unusable_key_file_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("expected");
        const auto& pair = vantorelle::testing::shared_test_key_pair();
        QJsonObject insecure = vantorelle::testing::service_account_json(pair, PROJECT, QStringLiteral("http://example.com/token"));
        QJsonObject broken = vantorelle::testing::service_account_json(pair, PROJECT, QStringLiteral("http://127.0.0.1:1/token"));
        broken.insert(QStringLiteral("private_key"), QStringLiteral("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
        QTest::newRow("missing") << "missing.json" << QByteArray() << "Nie można odczytać pliku klucza serwisowego.";
        QTest::newRow("not JSON") << "garbage.json" << QByteArray("{oops") << "Plik klucza serwisowego nie jest prawidłowym kluczem konta serwisowego.";
        QTest::newRow("token over plain HTTP elsewhere") << "insecure.json" << QJsonDocument(insecure).toJson()
                                                         << "Adres serwera tokenów w kluczu serwisowym jest nieprawidłowy lub niezabezpieczony.";
        QTest::newRow("unreadable private key") << "broken.json" << QJsonDocument(broken).toJson()
                                                << "Klucz prywatny konta serwisowego jest nieprawidłowy.";
    }

    void unusable_key_file()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString path = m_dir.filePath(file);
        if (!content.isEmpty()) {
            QVERIFY(vantorelle::testing::write_test_file(path, content));
        }
        auto client = oauth_client(path);
        try {
            client->get_document(QStringLiteral("products"), QStringLiteral("a"));
            QFAIL("an unusable key must raise");
        } catch (const ServiceAccountTokenError& error) {
            QCOMPARE(error.message(), expected);
        }
        QVERIFY(m_standin.requests().isEmpty());
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestFirestoreClient client_tests;
        status |= QTest::qExec(&client_tests, argc, argv);
    }
    {
        TestFirestoreOAuth oauth_tests;
        status |= QTest::qExec(&oauth_tests, argc, argv);
    }
    return status;
}

#include "test_firestore_client.moc"
