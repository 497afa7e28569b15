/*
 * Prints a plain-text cloud report to standard output: each search directory and whether it holds
 * the configuration file, the file actually read, earlier files the loader passed over and why,
 * the loaded fields, the emulator setting and readiness, then optionally one Firestore read. The
 * configuration is reloaded with force, so the report shows what is on disk now rather than a
 * cached record. Loading errors and an unready configuration both end in EXIT_LOCAL_MODE, a failed
 * probe in EXIT_CONNECTION_FAILED, and everything else in EXIT_CLOUD_OK.
 */
#include "core/cloud/cloud_diagnostic.h"

#include "core/cloud/cloud_config.h"
#include "core/cloud/firestore_client.h"
#include "core/cloud/service_account_token.h"
#include "core/cloud/sync_http.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace vantorelle::cloud_diagnostic {

namespace {

// Writes the UTF-8 bytes directly and flushes after every line, so each line shows at once even
// when standard output is a pipe.
void out(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Each caught error type has its own QString message() and no shared base is used here, so this
// template reads it from whichever type was caught.
template <typename E>
QString message_of(const E& error)
{
    return error.message();
}

} // namespace

int run(bool check_connection)
{
    const QString file = QString::fromLatin1(cloud_config::CONFIG_FILENAME);
    out(QStringLiteral("== Vantorelle: diagnostyka chmury =="));
    out(QStringLiteral("Przeszukiwane katalogi (%1):").arg(file));
    for (const QString& dir : cloud_config::_config_search_dirs()) {
        const bool present = QFileInfo(QDir(dir).filePath(file)).isFile();
        out(QStringLiteral("  %1 %2").arg(present ? QStringLiteral("[jest]") : QStringLiteral("[----]"), dir));
    }

    // Stays default-constructed when loading throws, so the report then prints enabled False and
    // "(brak)" for the other fields.
    CloudConfig config;
    QString load_error;
    QString refused_file; // read, but its content has the wrong shape
    try {
        config = cloud_config::load_config(true);
    } catch (const CloudConfigError& error) {
        load_error = error.message();
        refused_file = error.source_path();
    } catch (const std::exception& error) {
        load_error = QString::fromUtf8(error.what());
    }
    // A failed load leaves source_path empty, so the refused file named by the CloudConfigError is
    // shown instead; both are empty when no file was found.
    const QString read_file = config.source_path.isEmpty() ? refused_file : config.source_path;

    out(QString());
    out(QStringLiteral("Konfiguracja wczytana z : %1")
            .arg(read_file.isEmpty() ? QStringLiteral("(nie znaleziono pliku)") : read_file));
    // Files found before the one read, which the loader passed over.
    for (const QString& dir : cloud_config::_config_search_dirs()) {
        const QString candidate = QDir(dir).filePath(file);
        // The walk stops at the file that was read or refused, or covers every directory when none
        // was. For example, with directories A and B, where A's file is too large and B's was
        // read, only A is listed with its problem.
        if (candidate == read_file) {
            break;
        }
        if (QFileInfo(candidate).isFile()) {
            // The problem is empty for a file that parses as JSON, so only files the loader
            // treated as absent are listed.
            const QString problem = cloud_config::_read_config_file(candidate).problem;
            if (!problem.isEmpty()) {
                out(QStringLiteral("  pominięto plik        : %1 (%2)").arg(candidate, problem));
            }
        }
    }
    out(QStringLiteral("  enabled               : %1").arg(config.enabled ? QStringLiteral("True") : QStringLiteral("False")));
    out(QStringLiteral("  project_id            : %1")
            .arg(config.project_id.isEmpty() ? QStringLiteral("(brak)") : config.project_id));
    QString key_line = QStringLiteral("  klucz serwisowy       : %1")
                           .arg(config.service_account_path.isEmpty() ? QStringLiteral("(brak)")
                                                                      : config.service_account_path);
    // The marker reflects whether the key file exists at the moment of reporting.
    if (!config.service_account_path.isEmpty() && QFileInfo(config.service_account_path).isFile()) {
        key_line += QStringLiteral("  [jest]");
    }
    out(key_line);
    const cloud_config::EmulatorHost emulator = cloud_config::emulator_host();
    // A variable that is set but names a host other than this computer is reported as ignored,
    // together with the loopback rule.
    if (emulator.honoured) {
        out(QStringLiteral("  emulator Firestore    : %1 (%2: zwykłe HTTP, bez klucza)")
                .arg(emulator.value, QString::fromLatin1(cloud_config::EMULATOR_HOST_VARIABLE)));
    } else if (!emulator.value.isEmpty()) {
        out(QStringLiteral("  emulator Firestore    : pominięto %1=%2 — emulator musi działać na tym komputerze "
                           "(localhost, 127.0.0.0/8, ::1)")
                .arg(QString::fromLatin1(cloud_config::EMULATOR_HOST_VARIABLE), emulator.value));
    }

    // A configuration file that cannot be used counts as local mode.
    const QString reason = load_error.isEmpty() ? config.why_not_ready() : load_error;
    // is_ready is asked again rather than trusting the earlier reason, because it rechecks the key
    // file on every call.
    if (!load_error.isEmpty() || !config.is_ready()) {
        out(QString());
        out(QStringLiteral("[X] TRYB LOKALNY: %1").arg(reason));
        return EXIT_LOCAL_MODE;
    }
    out(QString());
    out(QStringLiteral("[V] Konfiguracja kompletna."));
    // Without the connection check, a complete configuration ends here with no network traffic.
    if (!check_connection) {
        return EXIT_CLOUD_OK;
    }
    out(QString());
    out(QStringLiteral("== Próba połączenia z Firestore =="));

    // The cloud client is linked into this build, so the import step of a
    // modular build (exit code 2) cannot fail here.
    QString error_text;
    try {
        FirestoreClient client(config.project_id, config.service_account_path);
        // Any return from get_document counts as a working connection, and its result is
        // discarded.
        client.get_document(QStringLiteral("connectivity_test"), QStringLiteral("probe"));
        out(QStringLiteral("[V] POŁĄCZENIE OK — projekt '%1' odpowiada.").arg(config.project_id));
        return EXIT_CLOUD_OK;
    } catch (const FirestoreError& error) {
        // These are caught before std::exception so their own message() is used; any other
        // exception falls back to what(), decoded as UTF-8.
        error_text = message_of(error);
    } catch (const CloudTransportError& error) {
        error_text = message_of(error);
    } catch (const ServiceAccountTokenError& error) {
        error_text = message_of(error);
    } catch (const std::exception& error) {
        error_text = QString::fromUtf8(error.what());
    }
    out(QStringLiteral("[X] Błąd połączenia: %1").arg(error_text));
    out(QStringLiteral("    Sprawdź internet, poprawność klucza i project_id "
                       "(pełny test połączenia: vantorelle-cli sync)."));
    return EXIT_CONNECTION_FAILED;
}

} // namespace vantorelle::cloud_diagnostic
