#include "core/cloud/cloud_config.h"
#include "core/cloud/cloud_diagnostic.h"
#include "core/cloud/firestore_client.h"
#include "core/shell/paths.h"
#include "support/firestore/test_service_key.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantorelle;
namespace cc = vantorelle::cloud_config;
using vantorelle::testing::write_test_file;

namespace {

const QString PROJECT = QStringLiteral("kuchnia-szpital");
const char EMULATOR_HOST[] = "FIRESTORE_EMULATOR_HOST";

QByteArray json_bytes(const QJsonObject& obj)
{
    return QJsonDocument(obj).toJson();
}

QByteArray config_json(const QString& key_path, const QString& project = PROJECT, const QJsonValue& enabled = true)
{
    QJsonObject obj{{QStringLiteral("project_id"), project}, {QStringLiteral("service_account_path"), key_path}};
    if (!enabled.isUndefined()) {
        obj.insert(QStringLiteral("enabled"), enabled);
    }
    return json_bytes(obj);
}

QByteArray key_json(const QString& project = PROJECT)
{
    return json_bytes(vantorelle::testing::service_account_json(vantorelle::testing::shared_test_key_pair(), project,
                                                                QStringLiteral("https://oauth2.googleapis.com/token")));
}

int mode_of(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return -1;
    }
    return static_cast<int>(st.st_mode & 0777);
}

QString read_text(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What the diagnostic prints, line by line, and its exit code.
QStringList diagnostic_lines(bool check_connection, int* code)
{
    std::fflush(stdout);
    QTemporaryDir dir;
    const QByteArray capture = QFile::encodeName(dir.filePath(QStringLiteral("stdout.txt")));
    const int fd = ::open(capture.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int saved = ::dup(1);
    ::dup2(fd, 1);
    *code = cloud_diagnostic::run(check_connection);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fd);
    return read_text(QString::fromLocal8Bit(capture)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A JSON object padded with blanks to exactly size bytes.
QByteArray padded_json(const QByteArray& json, qsizetype size)
{
    QByteArray text = json.trimmed();
    text.chop(1); // the closing brace
    text += QByteArray(size - text.size() - 1, ' ');
    text += '}';
    return text;
}

// Restores an environment variable when it goes out of scope.
struct EnvironmentGuard {
    const char* name;
    QByteArray old = qgetenv(name);
    bool was_set = qEnvironmentVariableIsSet(name);
    ~EnvironmentGuard()
    {
        if (was_set) {
            qputenv(name, old);
        } else {
            qunsetenv(name);
        }
    }
};

} // namespace

class TestCloudConfig : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<vantorelle::testing::TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_outside; // a directory outside the data directory

    QString data(const QString& name) const { return m_env->path(name); }
    QString outside(const QString& name) const { return QDir(m_outside->path()).filePath(name); }

private slots:
    void init()
    {
        m_env = std::make_unique<vantorelle::testing::TestEnvironment>();
        m_outside = std::make_unique<QTemporaryDir>();
        QVERIFY(m_env->isValid() && m_outside->isValid());
        paths::testing::override_frozen(true);
        // Development runs also search here; never the real checkout.
        cc::testing::override_project_root(m_outside->path());
        cc::load_config(true); // no record cached by an earlier test
    }

    void cleanup()
    {
        paths::testing::override_frozen(std::nullopt);
        cc::testing::override_project_root(std::nullopt);
        m_outside.reset();
        m_env.reset();
    }

    // ---- loading and readiness ----------------------------------------------

    void without_file_not_ready()
    {
        const CloudConfig config = cc::load_config(true);
        QVERIFY(config.source_path.isEmpty());
        QVERIFY(!config.is_ready());
        QCOMPARE(config.why_not_ready(),
                 QStringLiteral("Nie znaleziono pliku firebase_config.json — ten komputer nie ma lokalnej konfiguracji chmury. "
                                "Umieść firebase_config.json i klucz serwisowy w jednym z katalogów: %1")
                     .arg(m_env->dataDir()));
        paths::testing::override_frozen(false);
        QCOMPARE(cc::_config_search_dirs(), (QStringList{m_env->dataDir(), m_outside->path()}));
    }

    void enabled_truthiness_data()
    {
        QTest::addColumn<QByteArray>("value"); // JSON text; empty: key absent
        QTest::addColumn<bool>("enabled");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("string false counts as on") << QByteArray("\"false\"") << true;
        QTest::newRow("empty string") << QByteArray("\"\"") << false;
        QTest::newRow("zero") << QByteArray("0") << false;
        QTest::newRow("one") << QByteArray("1") << true;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("empty list") << QByteArray("[]") << false;
        QTest::newRow("non-empty object") << QByteArray("{\"a\": 1}") << true;
        QTest::newRow("absent") << QByteArray() << false;
    }

    void enabled_truthiness()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, enabled);
        QByteArray text = "{\"project_id\": \"p\", \"service_account_path\": \"firebase-key.json\"";
        if (!value.isEmpty()) {
            text += ", \"enabled\": " + value;
        }
        text += "}";
        QVERIFY(write_test_file(data(QStringLiteral("firebase_config.json")), text));
        QCOMPARE(cc::load_config(true).enabled, enabled);
    }

    void readiness_data()
    {
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected"); // {data}, {source}, {outside} replaced; empty: ready
        const QString chmod = QStringLiteral(
            "Plik klucza serwisowego ma zbyt szerokie uprawnienia. Ustaw je poleceniem: chmod 600 firebase-key.json");
        const QString inside_only = QStringLiteral("Klucz serwisowy gotowej aplikacji musi znajdować się w jej katalogu danych: {data}");
        QTest::newRow("ready with 0600") << true << "key 0600" << "";
        QTest::newRow("0640 too wide") << true << "key 0640" << chmod;
        QTest::newRow("0644 too wide") << true << "key 0644" << chmod;
        QTest::newRow("disabled") << true << "disabled" << "Synchronizacja wyłączona (enabled=false w {source}).";
        QTest::newRow("no project") << true << "no project" << "Brak 'project_id' w {source}.";
        QTest::newRow("no key path") << true << "no key path" << "Brak 'service_account_path' w {source}.";
        QTest::newRow("key missing") << true << "key missing" << "Nie znaleziono pliku klucza serwisowego: firebase-key.json";
        QTest::newRow("symlink inside") << true << "symlink inside" << "Plik klucza serwisowego nie może być dowiązaniem symbolicznym.";
        QTest::newRow("packaged, absolute outside") << true << "absolute outside" << inside_only;
        QTest::newRow("packaged, relative with ..") << true << "dotdot" << inside_only;
        QTest::newRow("packaged, link to outside") << true << "symlink outside" << inside_only;
        QTest::newRow("development, absolute outside") << false << "absolute outside" << "";
        QTest::newRow("development, link is still refused") << false << "symlink outside"
                                                            << "Plik klucza serwisowego nie może być dowiązaniem symbolicznym.";
    }

    void readiness()
    {
        QFETCH(bool, packaged);
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        paths::testing::override_frozen(packaged);
        const QString config_path = data(QStringLiteral("firebase_config.json"));
        QString key_ref = QStringLiteral("firebase-key.json");
        QJsonValue enabled = true;
        QString project = PROJECT;
        int key_mode = 0600;
        bool write_key = true;
        if (setup == QLatin1String("key 0640")) {
            key_mode = 0640;
        } else if (setup == QLatin1String("key 0644")) {
            key_mode = 0644;
        } else if (setup == QLatin1String("disabled")) {
            enabled = false;
        } else if (setup == QLatin1String("no project")) {
            project = QStringLiteral("  ");
        } else if (setup == QLatin1String("no key path")) {
            key_ref = QString();
        } else if (setup == QLatin1String("key missing")) {
            write_key = false;
        } else if (setup == QLatin1String("symlink inside")) {
            QVERIFY(write_test_file(data(QStringLiteral("real-key.json")), key_json()));
            QVERIFY(QFile::link(data(QStringLiteral("real-key.json")), data(QStringLiteral("linked-key.json"))));
            key_ref = QStringLiteral("linked-key.json");
        } else if (setup == QLatin1String("absolute outside")) {
            QVERIFY(write_test_file(outside(QStringLiteral("key.json")), key_json()));
            key_ref = outside(QStringLiteral("key.json"));
        } else if (setup == QLatin1String("dotdot")) {
            QVERIFY(write_test_file(QDir(m_env->dataDir()).filePath(QStringLiteral("../stray-key.json")), key_json()));
            key_ref = QStringLiteral("../stray-key.json");
        } else if (setup == QLatin1String("symlink outside")) {
            QVERIFY(write_test_file(outside(QStringLiteral("key.json")), key_json()));
            QVERIFY(QFile::link(outside(QStringLiteral("key.json")), data(QStringLiteral("firebase-key.json"))));
            write_key = false;
        }
        if (write_key && key_ref == QLatin1String("firebase-key.json")) {
            QVERIFY(write_test_file(data(key_ref), key_json(), key_mode));
        }
        QVERIFY(write_test_file(config_path, config_json(key_ref, project, enabled)));

        const CloudConfig config = cc::load_config(true);
        QCOMPARE(config.source_path, config_path);
        expected.replace(QStringLiteral("{data}"), m_env->dataDir()).replace(QStringLiteral("{source}"), config_path);
        QCOMPARE(config.why_not_ready(), expected);
        QCOMPARE(config.is_ready(), expected.isEmpty());
    }

    void readiness_follows_the_key_file()
    {
        QVERIFY(write_test_file(data(QStringLiteral("firebase-key.json")), key_json()));
        QVERIFY(write_test_file(data(QStringLiteral("firebase_config.json")), config_json(QStringLiteral("firebase-key.json"))));
        const CloudConfig config = cc::load_config(true);
        QVERIFY(config.is_ready());
        QCOMPARE(config.service_account_path, data(QStringLiteral("firebase-key.json")));
        QCOMPARE(config.raw_path, QStringLiteral("firebase-key.json"));
        // Loosened after loading: not ready at once, without a reload.
        QVERIFY(::chmod(QFile::encodeName(config.service_account_path).constData(), 0644) == 0);
        QVERIFY(!config.is_ready());
        QVERIFY(QFile::remove(config.service_account_path));
        QCOMPARE(config.why_not_ready(), QStringLiteral("Nie znaleziono pliku klucza serwisowego: firebase-key.json"));
    }

    void cached_until_forced()
    {
        const QString path = data(QStringLiteral("firebase_config.json"));
        QVERIFY(write_test_file(path, config_json(QStringLiteral("k.json"), QStringLiteral("pierwszy"))));
        QCOMPARE(cc::load_config(true).project_id, QStringLiteral("pierwszy"));
        QVERIFY(write_test_file(path, config_json(QStringLiteral("k.json"), QStringLiteral("drugi"))));
        QCOMPARE(cc::load_config().project_id, QStringLiteral("pierwszy"));
        QCOMPARE(cc::load_config(true).project_id, QStringLiteral("drugi"));
    }

    void cache_shared_between_threads()
    {
        // Readers on worker threads while the main thread forces reloads:
        // every reader gets one whole record, old or new, never a mix.
        const QString path = data(QStringLiteral("firebase_config.json"));
        QVERIFY(write_test_file(path, config_json(QStringLiteral("a.json"), QStringLiteral("projekt-a"))));
        cc::load_config(true);
        std::atomic<int> mixed{0};
        std::atomic<bool> stop{false};
        QList<QThread*> readers;
        for (int i = 0; i < 3; ++i) {
            readers.append(QThread::create([&] {
                while (!stop.load()) {
                    const CloudConfig config = cc::load_config();
                    const bool a = config.project_id == QLatin1String("projekt-a") && config.raw_path == QLatin1String("a.json");
                    const bool b = config.project_id == QLatin1String("projekt-b") && config.raw_path == QLatin1String("b.json");
                    if (!a && !b) {
                        ++mixed;
                    }
                }
            }));
            readers.last()->start();
        }
        for (int i = 0; i < 60; ++i) {
            const bool use_b = i % 2 == 0;
            QVERIFY(write_test_file(path, use_b ? config_json(QStringLiteral("b.json"), QStringLiteral("projekt-b"))
                                                : config_json(QStringLiteral("a.json"), QStringLiteral("projekt-a"))));
            cc::load_config(true);
        }
        stop = true;
        for (QThread* reader : readers) {
            QVERIFY(reader->wait(10000));
            delete reader;
        }
        QCOMPARE(mixed.load(), 0);
    }

    void loader_is_strict_about_encoding_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<bool>("read");
        QTest::newRow("plain UTF-8") << QByteArray() << true;
        QTest::newRow("byte-order mark counts as absent") << QByteArray("\xEF\xBB\xBF") << false;
        QTest::newRow("invalid UTF-8 counts as absent") << QByteArray(" \xC3\x28 ") << false;
    }

    void loader_is_strict_about_encoding()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(bool, read);
        QVERIFY(write_test_file(data(QStringLiteral("firebase_config.json")), prefix + config_json(QStringLiteral("k.json"))));
        QCOMPARE(!cc::load_config(true).source_path.isEmpty(), read);
    }

    void development_falls_back_to_project_root()
    {
        paths::testing::override_frozen(false);
        QVERIFY(write_test_file(data(QStringLiteral("firebase_config.json")), QByteArray("{not json")));
        QVERIFY(write_test_file(outside(QStringLiteral("firebase_config.json")), config_json(QStringLiteral("firebase-key.json"))));
        QVERIFY(write_test_file(outside(QStringLiteral("firebase-key.json")), key_json()));
        const CloudConfig config = cc::load_config(true);
        QCOMPARE(config.source_path, outside(QStringLiteral("firebase_config.json")));
        // A relative key path is taken relative to the file's own directory.
        QCOMPARE(config.service_account_path, outside(QStringLiteral("firebase-key.json")));
        QVERIFY(config.is_ready());
    }

    void wrong_shape_fails_loading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("list") << QByteArray("[1, 2]");
        QTest::newRow("number project") << QByteArray("{\"enabled\": true, \"project_id\": 5}");
        QTest::newRow("object key path") << QByteArray("{\"enabled\": true, \"service_account_path\": {}}");
    }

    void wrong_shape_fails_loading()
    {
        QFETCH(QByteArray, content);
        QVERIFY(write_test_file(data(QStringLiteral("firebase_config.json")), content));
        QVERIFY_THROWS_EXCEPTION(CloudConfigError, cc::load_config(true));
    }

    void forced_reload_that_fails_drops_the_cached_record()
    {
        // The worker reads the cached record; once the interface has seen the
        // file refused, no one may go on with the record read before.
        QVERIFY(write_test_file(data(QStringLiteral("firebase-key.json")), key_json()));
        const QString path = data(QStringLiteral("firebase_config.json"));
        QVERIFY(write_test_file(path, config_json(QStringLiteral("firebase-key.json"))));
        QVERIFY(cc::load_config(true).is_ready());
        QVERIFY(write_test_file(path, QByteArray("{\"enabled\": true, \"project_id\": 7}")));
        QVERIFY_THROWS_EXCEPTION(CloudConfigError, cc::load_config(true));
        QVERIFY_THROWS_EXCEPTION(CloudConfigError, cc::load_config());
        // Mended, the next read finds it again.
        QVERIFY(write_test_file(path, config_json(QStringLiteral("firebase-key.json"))));
        QVERIFY(cc::load_config().is_ready());
    }

    void loader_reads_at_most_one_million_bytes_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("exactly 1000000 bytes") << qsizetype(1000000) << true;
        QTest::newRow("one byte more counts as absent") << qsizetype(1000001) << false;
    }

    void loader_reads_at_most_one_million_bytes()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, read);
        const QString path = data(QStringLiteral("firebase_config.json"));
        QVERIFY(write_test_file(path, padded_json(config_json(QStringLiteral("k.json")), size)));
        QCOMPARE(QFileInfo(path).size(), qint64(size));
        const CloudConfig config = cc::load_config(true);
        QCOMPARE(config.source_path, read ? path : QString());
        QCOMPARE(config.project_id, read ? PROJECT : QString());
    }

    void emulator_only_on_this_computer_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("honoured");
        QTest::newRow("127.0.0.1") << "127.0.0.1:8080" << true;
        QTest::newRow("elsewhere in 127/8") << "127.3.2.1:9000" << true;
        QTest::newRow("localhost") << "localhost:8080" << true;
        QTest::newRow("LOCALHOST") << "LOCALHOST:8080" << true;
        QTest::newRow("IPv6 loopback") << "[::1]:8080" << true;
        QTest::newRow("private network") << "10.0.0.5:8080" << false;
        QTest::newRow("other computer by name") << "firestore.example.com:443" << false;
        QTest::newRow("loopback as a name prefix") << "127.0.0.1.example.com:80" << false;
        QTest::newRow("localhost as a name prefix") << "localhost.example.com:80" << false;
        QTest::newRow("any address") << "0.0.0.0:8080" << false;
        QTest::newRow("user information") << "attacker@127.0.0.1:8080" << false;
        QTest::newRow("path after the port") << "127.0.0.1:8080/x" << false;
        QTest::newRow("scheme given") << "http://127.0.0.1:8080" << false;
    }

    void emulator_only_on_this_computer()
    {
        QFETCH(QString, value);
        QFETCH(bool, honoured);
        const EnvironmentGuard guard{EMULATOR_HOST};
        qputenv(EMULATOR_HOST, value.toUtf8());
        const FirestoreEndpoint endpoint = FirestoreEndpoint::from_environment();
        if (honoured) {
            QCOMPARE(endpoint.api_root, QUrl(QStringLiteral("http://") + value));
            QVERIFY(!endpoint.use_oauth);
        } else {
            // Ignored: the real service, over HTTPS with the key.
            QCOMPARE(endpoint.api_root, QUrl(QStringLiteral("https://firestore.googleapis.com")));
            QVERIFY(endpoint.use_oauth);
        }
    }

    void diagnostic_names_the_emulator_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line"); // empty: no emulator line at all
        QTest::newRow("unset") << QString() << QString();
        QTest::newRow("in use") << "127.0.0.1:8087"
                                << "  emulator Firestore    : 127.0.0.1:8087 (FIRESTORE_EMULATOR_HOST: zwykłe HTTP, bez klucza)";
        QTest::newRow("ignored") << "192.168.1.20:8087"
                                 << "  emulator Firestore    : pominięto FIRESTORE_EMULATOR_HOST=192.168.1.20:8087 — emulator "
                                    "musi działać na tym komputerze (localhost, 127.0.0.0/8, ::1)";
    }

    void diagnostic_names_the_emulator()
    {
        QFETCH(QString, value);
        QFETCH(QString, line);
        const EnvironmentGuard guard{EMULATOR_HOST};
        qputenv(EMULATOR_HOST, value.toUtf8());
        QVERIFY(write_test_file(data(QStringLiteral("firebase-key.json")), key_json()));
        QVERIFY(write_test_file(data(QStringLiteral("firebase_config.json")), config_json(QStringLiteral("firebase-key.json"))));
        int code = -1;
        const QStringList lines = diagnostic_lines(false, &code);
        QCOMPARE(code, cloud_diagnostic::EXIT_CLOUD_OK);
        const QStringList emulator_lines = lines.filter(QStringLiteral("emulator Firestore"));
        QCOMPARE(emulator_lines, line.isEmpty() ? QStringList() : QStringList{line});
        if (!line.isEmpty()) {
            // Its own line, right below the key, aligned with the lines above.
            const qsizetype at = lines.indexOf(line);
            QVERIFY(lines.at(at - 1).startsWith(QLatin1String("  klucz serwisowy       : ")));
            QCOMPARE(line.indexOf(QLatin1Char(':')), 24);
        }
    }

    void diagnostic_names_the_file_it_read_data()
    {
        QTest::addColumn<QByteArray>("data_file");    // firebase_config.json in the data directory
        QTest::addColumn<QByteArray>("project_file"); // and in the project root; empty: none
        QTest::addColumn<QString>("read");            // the file named as read: "data", "project" or ""
        QTest::addColumn<QString>("skipped_reason");  // a line for the data directory's file; empty: none
        QTest::addColumn<QString>("verdict");
        const QByteArray good = config_json(QStringLiteral("firebase-key.json"));
        QTest::newRow("refused shape") << QByteArray("[1, 2]") << QByteArray() << "data" << ""
                                       << "[X] TRYB LOKALNY: Plik {data} nie zawiera obiektu JSON.";
        QTest::newRow("refused field") << QByteArray("{\"enabled\": true, \"project_id\": 5}") << QByteArray() << "data" << ""
                                       << "[X] TRYB LOKALNY: Pole 'project_id' w pliku {data} musi być tekstem.";
        QTest::newRow("oversized, root used") << padded_json(good, 1000001) << good << "project"
                                              << "plik ma więcej niż 1000000 bajtów" << "[V] Konfiguracja kompletna.";
        QTest::newRow("not JSON, root used") << QByteArray("{oops") << good << "project" << "plik nie jest prawidłowym JSON-em"
                                             << "[V] Konfiguracja kompletna.";
        QTest::newRow("byte-order mark, nothing read") << QByteArray("\xEF\xBB\xBF") + good << QByteArray() << ""
                                                       << "plik zaczyna się znacznikiem BOM" << "[X] TRYB LOKALNY: Nie znaleziono";
    }

    void diagnostic_names_the_file_it_read()
    {
        QFETCH(QByteArray, data_file);
        QFETCH(QByteArray, project_file);
        QFETCH(QString, read);
        QFETCH(QString, skipped_reason);
        QFETCH(QString, verdict);
        paths::testing::override_frozen(false); // the project root is searched too
        const QString data_config = data(QStringLiteral("firebase_config.json"));
        const QString project_config = outside(QStringLiteral("firebase_config.json"));
        QVERIFY(write_test_file(data_config, data_file));
        if (!project_file.isEmpty()) {
            QVERIFY(write_test_file(project_config, project_file));
            QVERIFY(write_test_file(outside(QStringLiteral("firebase-key.json")), key_json()));
        }
        int code = -1;
        const QStringList lines = diagnostic_lines(false, &code);
        const QString shown = read == QLatin1String("data") ? data_config
            : read == QLatin1String("project")              ? project_config
                                                            : QStringLiteral("(nie znaleziono pliku)");
        QVERIFY2(lines.contains(QStringLiteral("Konfiguracja wczytana z : ") + shown), qPrintable(lines.join(u'\n')));
        const QStringList skipped = lines.filter(QStringLiteral("pominięto plik"));
        if (skipped_reason.isEmpty()) {
            QCOMPARE(skipped, QStringList());
        } else {
            QCOMPARE(skipped, QStringList{QStringLiteral("  pominięto plik        : %1 (%2)").arg(data_config, skipped_reason)});
        }
        QVERIFY2(lines.last().startsWith(verdict.replace(QStringLiteral("{data}"), data_config)), qPrintable(lines.last()));
        QCOMPARE(code, verdict.startsWith(QLatin1String("[V]")) ? cloud_diagnostic::EXIT_CLOUD_OK : cloud_diagnostic::EXIT_LOCAL_MODE);
    }

    void containment_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        QTest::newRow("file inside") << "{data}/firebase-key.json" << true;
        QTest::newRow("the directory itself") << "{data}" << true;
        QTest::newRow("not yet existing inside") << "{data}/a/b/c.json" << true;
        QTest::newRow("sibling sharing a prefix") << "{data}2/key.json" << false;
        QTest::newRow("parent") << "{data}/.." << false;
        QTest::newRow("empty") << "" << false;
    }

    void containment()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        path.replace(QStringLiteral("{data}"), m_env->dataDir());
        QCOMPARE(cc::_is_path_inside(path, m_env->dataDir()), inside);
    }

    void credential_checks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("regular 0600") << "file" << "";
        QTest::newRow("empty path") << "empty" << "Nie znaleziono pliku klucza serwisowego.";
        QTest::newRow("directory") << "directory" << "Nie znaleziono pliku klucza serwisowego.";
        QTest::newRow("dangling link") << "dangling" << "Nie znaleziono pliku klucza serwisowego.";
        QTest::newRow("link to a file") << "link" << "Plik klucza serwisowego nie może być dowiązaniem symbolicznym.";
        QTest::newRow("unreadable") << "unreadable" << "Brak prawa odczytu pliku klucza serwisowego.";
    }

    void credential_checks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        const QString path = data(QStringLiteral("key.json"));
        if (kind == QLatin1String("file")) {
            QVERIFY(write_test_file(path, key_json()));
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(data(QStringLiteral("gone.json")), path));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(write_test_file(data(QStringLiteral("real.json")), key_json()));
            QVERIFY(QFile::link(data(QStringLiteral("real.json")), path));
        } else if (kind == QLatin1String("unreadable")) {
            if (::geteuid() == 0) {
                QSKIP("the superuser can read any file");
            }
            QVERIFY(write_test_file(path, key_json(), 0200));
        }
        const QString issue = cc::_credential_file_issue(kind == QLatin1String("empty") ? QString() : path);
        QCOMPARE(issue, expected);
        QVERIFY(!issue.contains(QStringLiteral("PRIVATE")));
    }

    // ---- import -----------------------------------------------------------

    void import_installs_key_and_normalised_config()
    {
        const QString src_config = outside(QStringLiteral("firebase_config.json"));
        const QByteArray key_bytes = key_json();
        QVERIFY(write_test_file(src_config, "{\"project_id\": \" " + PROJECT.toUtf8()
                                                + " \", \"service_account_path\": \"/elsewhere/k.json\", \"extra\": 1}",
                                0644));
        QVERIFY(write_test_file(outside(QStringLiteral("firebase-key.json")), key_bytes, 0644));
        // An existing, too open destination is tightened.
        QVERIFY(::chmod(QFile::encodeName(m_env->dataDir()).constData(), 0755) == 0);

        const InstalledCloudConfiguration installed = cc::install_cloud_configuration(src_config);
        QCOMPARE(installed.project_id, PROJECT);
        QCOMPARE(installed.key_path, data(QStringLiteral("firebase-key.json")));
        QCOMPARE(installed.config_path, data(QStringLiteral("firebase_config.json")));
        QCOMPARE(mode_of(m_env->dataDir()), 0700);
        QCOMPARE(mode_of(installed.key_path), 0600);
        QCOMPARE(mode_of(installed.config_path), 0600);
        QFile key(installed.key_path);
        QVERIFY(key.open(QIODevice::ReadOnly));
        QCOMPARE(key.readAll(), key_bytes);
        QCOMPARE(read_text(installed.config_path),
                 QStringLiteral("{\n  \"enabled\": true,\n  \"project_id\": \"%1\",\n  \"service_account_path\": \"firebase-key.json\"\n}\n")
                     .arg(PROJECT));
        // No temporary files left behind.
        QCOMPARE(QDir(m_env->dataDir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".vantorelle-")), QStringList());

        // The installed configuration is ready in the packaged application.
        const CloudConfig config = cc::load_config(true);
        QVERIFY2(config.is_ready(), qPrintable(config.why_not_ready()));
        QCOMPARE(config.service_account_path, installed.key_path);
    }

    void import_config_with_non_ascii_project()
    {
        const QString project = QStringLiteral("kuchnia-\"łódź\"\\");
        const QString dest = outside(QStringLiteral("dest"));
        QVERIFY(write_test_file(outside(QStringLiteral("c.json")), config_json(QString(), project)));
        QVERIFY(write_test_file(outside(QStringLiteral("firebase-key.json")), key_json(project)));
        const InstalledCloudConfiguration installed = cc::install_cloud_configuration(outside(QStringLiteral("c.json")), QString(), dest);
        const QJsonObject written = QJsonDocument::fromJson(read_text(installed.config_path).toUtf8()).object();
        QCOMPARE(written.value(QStringLiteral("project_id")).toString(), project);
        QVERIFY(read_text(installed.config_path).contains(QStringLiteral("łódź"))); // written as it is, not escaped
    }

    void import_refusals_data()
    {
        QTest::addColumn<QString>("config_kind");
        QTest::addColumn<QString>("key_kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("config missing") << "missing" << "ok" << "Nie można odczytać pliku: {outside}/firebase_config.json";
        QTest::newRow("config is a link") << "link" << "ok" << "Konfiguracja Firebase nie może być dowiązaniem symbolicznym.";
        QTest::newRow("config is a directory") << "directory" << "ok" << "Konfiguracja Firebase musi być zwykłym plikiem.";
        QTest::newRow("config empty") << "empty" << "ok" << "Konfiguracja Firebase ma nieprawidłowy rozmiar.";
        QTest::newRow("config one byte too big") << "1000001" << "ok" << "Konfiguracja Firebase ma nieprawidłowy rozmiar.";
        QTest::newRow("config not UTF-8") << "latin2" << "ok" << "Konfiguracja Firebase nie jest prawidłowym plikiem JSON.";
        QTest::newRow("config not JSON") << "garbage" << "ok" << "Konfiguracja Firebase nie jest prawidłowym plikiem JSON.";
        QTest::newRow("config a list") << "list" << "ok" << "Konfiguracja Firebase musi zawierać obiekt JSON.";
        QTest::newRow("config a number") << "number" << "ok" << "Konfiguracja Firebase musi zawierać obiekt JSON.";
        QTest::newRow("no project_id") << "no project" << "ok" << "Konfiguracja Firebase nie zawiera project_id.";
        QTest::newRow("no key anywhere") << "ok" << "missing"
                                         << "Nie znaleziono klucza wskazanego w konfiguracji ani pliku firebase-key.json obok niej.";
        QTest::newRow("key not an account") << "ok" << "wrong type" << "Wybrany plik nie jest kluczem konta serwisowego Firebase.";
        QTest::newRow("key without email") << "ok" << "blank email" << "Wybrany plik nie jest kluczem konta serwisowego Firebase.";
        QTest::newRow("projects differ") << "ok" << "other project" << "Konfiguracja i klucz Firebase dotyczą różnych projektów.";
        QTest::newRow("key in RSA form") << "ok" << "rsa pem" << "Klucz Firebase nie zawiera prawidłowego klucza prywatnego.";
        QTest::newRow("key too big") << "ok" << "1000001" << "Klucz Firebase ma nieprawidłowy rozmiar.";
    }

    void import_refusals()
    {
        QFETCH(QString, config_kind);
        QFETCH(QString, key_kind);
        QFETCH(QString, expected);
        const QString config_path = outside(QStringLiteral("firebase_config.json"));
        const QString key_path = outside(QStringLiteral("firebase-key.json"));
        QByteArray config = config_json(QString());
        if (config_kind == QLatin1String("link")) {
            QVERIFY(write_test_file(outside(QStringLiteral("real.json")), config));
            QVERIFY(QFile::link(outside(QStringLiteral("real.json")), config_path));
        } else if (config_kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(config_path));
        } else if (config_kind != QLatin1String("missing")) {
            if (config_kind == QLatin1String("empty")) {
                config.clear();
            } else if (config_kind == QLatin1String("1000001")) {
                config = config.trimmed() + QByteArray(1000001 - config.trimmed().size(), ' ');
            } else if (config_kind == QLatin1String("latin2")) {
                config = "{\"project_id\": \"\xB3\xF3\x64\xBC\"}";
            } else if (config_kind == QLatin1String("garbage")) {
                config = "{project_id: x}";
            } else if (config_kind == QLatin1String("list")) {
                config = "[{\"project_id\": \"p\"}]";
            } else if (config_kind == QLatin1String("number")) {
                config = "42";
            } else if (config_kind == QLatin1String("no project")) {
                config = "{\"project_id\": null}";
            }
            QVERIFY(write_test_file(config_path, config));
        }
        QJsonObject key = vantorelle::testing::service_account_json(vantorelle::testing::shared_test_key_pair(), PROJECT,
                                                                    QStringLiteral("https://oauth2.googleapis.com/token"));
        QByteArray key_bytes;
        if (key_kind == QLatin1String("wrong type")) {
            key.insert(QStringLiteral("type"), QStringLiteral("authorized_user"));
        } else if (key_kind == QLatin1String("blank email")) {
            key.insert(QStringLiteral("client_email"), QStringLiteral("   "));
        } else if (key_kind == QLatin1String("other project")) {
            key.insert(QStringLiteral("project_id"), QStringLiteral("inny-projekt"));
        } else if (key_kind == QLatin1String("rsa pem")) {
            key.insert(QStringLiteral("private_key"), QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n"));
        }
        key_bytes = json_bytes(key);
        if (key_kind == QLatin1String("1000001")) {
            key_bytes = key_bytes.trimmed() + QByteArray(1000001 - key_bytes.trimmed().size(), ' ');
        }
        if (key_kind != QLatin1String("missing")) {
            QVERIFY(write_test_file(key_path, key_bytes));
        }

        const QString dest = outside(QStringLiteral("dest"));
        try {
            cc::install_cloud_configuration(config_path, QString(), dest);
            QFAIL("the import must be refused");
        } catch (const CloudSetupError& error) {
            QCOMPARE(error.message(), QString(expected).replace(QStringLiteral("{outside}"), m_outside->path()));
            // The key's content never shows.
            QVERIFY(!error.message().contains(QStringLiteral("PRIVATE KEY")));
        }
        // Nothing written before every check passed.
        QVERIFY(!QFileInfo::exists(dest));
    }

    void size_limit_is_one_million_bytes()
    {
        const QByteArray compact = config_json(QString()).trimmed();
        const QByteArray padded = compact + QByteArray(1000000 - compact.size(), ' ');
        QCOMPARE(padded.size(), 1000000);
        QVERIFY(write_test_file(outside(QStringLiteral("firebase_config.json")), padded));
        QVERIFY(write_test_file(outside(QStringLiteral("firebase-key.json")), key_json()));
        const InstalledCloudConfiguration installed =
            cc::install_cloud_configuration(outside(QStringLiteral("firebase_config.json")), QString(), outside(QStringLiteral("d")));
        QCOMPARE(installed.project_id, PROJECT);
    }

    void import_accepts_byte_order_mark()
    {
        const QByteArray with_bom = "\xEF\xBB\xBF" + config_json(QString());
        QVERIFY(write_test_file(outside(QStringLiteral("firebase_config.json")), with_bom));
        QVERIFY(write_test_file(outside(QStringLiteral("firebase-key.json")), "\xEF\xBB\xBF" + key_json()));
        const InstalledCloudConfiguration installed =
            cc::install_cloud_configuration(outside(QStringLiteral("firebase_config.json")), QString(), outside(QStringLiteral("d")));
        QCOMPARE(installed.project_id, PROJECT);
        // The key stays byte for byte what the user chose, mark included.
        QFile key(installed.key_path);
        QVERIFY(key.open(QIODevice::ReadOnly));
        QVERIFY(key.readAll().startsWith("\xEF\xBB\xBF"));
        // The loader refuses the same marked file as the application's configuration.
        QVERIFY(write_test_file(data(QStringLiteral("firebase_config.json")), with_bom));
        QVERIFY(cc::load_config(true).source_path.isEmpty());
    }

    void missing_key_then_explicit_key()
    {
        const QString config_path = outside(QStringLiteral("firebase_config.json"));
        QVERIFY(write_test_file(config_path, config_json(QStringLiteral("nie-ma.json"))));
        try {
            cc::install_cloud_configuration(config_path);
            QFAIL("the missing key must be reported");
        } catch (const CloudSetupError& error) {
            QVERIFY(error.message().startsWith(QStringLiteral("Nie znaleziono klucza")));
        }
        QVERIFY(!QFileInfo::exists(data(QStringLiteral("firebase_config.json"))));

        const QString chosen = outside(QStringLiteral("pobrany-klucz.json"));
        QVERIFY(write_test_file(chosen, key_json()));
        const InstalledCloudConfiguration installed = cc::install_cloud_configuration(config_path, chosen);
        QCOMPARE(installed.key_path, data(QStringLiteral("firebase-key.json")));
        QVERIFY(cc::load_config(true).is_ready());
    }

    void key_candidate_prefers_the_named_key()
    {
        QVERIFY(QDir().mkpath(outside(QStringLiteral("keys"))));
        QVERIFY(write_test_file(outside(QStringLiteral("keys/named.json")), key_json()));
        QVERIFY(write_test_file(outside(QStringLiteral("firebase-key.json")), key_json()));
        const QString config_path = outside(QStringLiteral("c.json"));
        const QJsonObject named{{QStringLiteral("service_account_path"), QStringLiteral(" keys/named.json ")}};
        QCOMPARE(cc::_key_candidate(config_path, named), std::optional<QString>(outside(QStringLiteral("keys/named.json"))));
        const QJsonObject stale{{QStringLiteral("service_account_path"), QStringLiteral("keys/old.json")}};
        QCOMPARE(cc::_key_candidate(config_path, stale), std::optional<QString>(outside(QStringLiteral("firebase-key.json"))));
        QVERIFY(QFile::remove(outside(QStringLiteral("firebase-key.json"))));
        QVERIFY(!cc::_key_candidate(config_path, stale).has_value());
    }

    void private_write_replaces_atomically()
    {
        const QString target = outside(QStringLiteral("secret.json"));
        QVERIFY(write_test_file(target, "old", 0644));
        cc::_write_private_file(target, "new content");
        QCOMPARE(read_text(target), QStringLiteral("new content"));
        QCOMPARE(mode_of(target), 0600);
        QCOMPARE(QDir(m_outside->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("secret.json")});

        // A target in a missing directory fails with the system's error and leaves nothing.
        QVERIFY_THROWS_EXCEPTION(CloudFileWriteError, cc::_write_private_file(outside(QStringLiteral("no/such/dir/x.json")), "x"));
        // Renaming over a directory fails after the temporary file was written: it is removed.
        QVERIFY(QDir().mkpath(outside(QStringLiteral("occupied/inner"))));
        QVERIFY_THROWS_EXCEPTION(CloudFileWriteError, cc::_write_private_file(outside(QStringLiteral("occupied")), "x"));
        QCOMPARE(QDir(m_outside->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("secret.json")});
    }
};

QTEST_GUILESS_MAIN(TestCloudConfig)
#include "test_cloud_config.moc"
