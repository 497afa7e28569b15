// firestore-standin [--port N] [--public-key FILE] [--no-owner] [--token-lifetime S]
//                   [--seed N] [--history N]
//
// Serves a local, in-memory Firestore on 127.0.0.1 until interrupted.
// Point the application at it with FIRESTORE_EMULATOR_HOST=127.0.0.1:N.

#include "support/firestore/firestore_standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <csignal>

namespace {

// Written only from request_stop and read by the poll timer; volatile sig_atomic_t is the type the
// C standard lets a signal handler assign.
volatile std::sig_atomic_t g_stop_requested = 0;

void request_stop(int)
{
    g_stop_requested = 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before the parser processes arguments and before the timer
    // and event loop run.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("firestore-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local Firestore stand-in (in memory, 127.0.0.1 only)."));
    parser.addHelpOption();
    // Port 0 lets the system pick a free port; the address is printed after start.
    const QCommandLineOption port_option(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                         QStringLiteral("Port to listen on (default 8087, 0 = any free port)."),
                                         QStringLiteral("port"), QStringLiteral("8087"));
    const QCommandLineOption key_option(QStringLiteral("public-key"),
                                        QStringLiteral("PEM public key that signs service-account assertions for /token."),
                                        QStringLiteral("file"));
    const QCommandLineOption no_owner_option(QStringLiteral("no-owner"),
                                             QStringLiteral("Refuse the emulator token \"owner\"."));
    const QCommandLineOption lifetime_option(QStringLiteral("token-lifetime"),
                                             QStringLiteral("Lifetime of issued access tokens in seconds (default 3600)."),
                                             QStringLiteral("seconds"), QStringLiteral("3600"));
    // Any unsigned value is accepted as a seed.
    const QCommandLineOption seed_option(QStringLiteral("seed"),
                                         QStringLiteral("Seed of the 0, 3, 6 or 9 fraction digits of server times (default 1)."),
                                         QStringLiteral("n"), QStringLiteral("1"));
    // The stand-in keeps past requests for inspection; a long run keeps only
    // the latest ones.
    const QCommandLineOption history_option(QStringLiteral("history"),
                                            QStringLiteral("Past requests kept in memory (default 1000)."),
                                            QStringLiteral("n"), QStringLiteral("1000"));
    parser.addOption(port_option);
    parser.addOption(seed_option);
    parser.addOption(history_option);
    parser.addOption(key_option);
    parser.addOption(no_owner_option);
    parser.addOption(lifetime_option);
    // process() handles --help and rejects unknown options by printing a message and exiting
    // before anything below runs.
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    bool port_ok = false;
    const uint port = parser.value(port_option).toUInt(&port_ok);
    bool lifetime_ok = false;
    const int lifetime = parser.value(lifetime_option).toInt(&lifetime_ok);
    bool seed_ok = false;
    const uint seed = parser.value(seed_option).toUInt(&seed_ok);
    bool history_ok = false;
    const int history = parser.value(history_option).toInt(&history_ok);
    // Bad numbers exit with status 2, a failed listen below with 1. A history of 0 is accepted
    // while a lifetime must be at least one second; the port check keeps the later quint16 cast
    // from truncating, so 70000 is refused instead of becoming 4464.
    if (!port_ok || port > 65535 || !lifetime_ok || lifetime <= 0 || !seed_ok || !history_ok || history < 0) {
        err << "firestore-standin: invalid --port, --token-lifetime, --seed or --history\n";
        return 2;
    }

    vantorelle::testing::FirestoreStandin standin;
    if (parser.isSet(key_option)) {
        QFile key(parser.value(key_option));
        if (!key.open(QIODevice::ReadOnly)) {
            err << "firestore-standin: cannot read " << key.fileName() << "\n";
            return 2;
        }
        // At most 64 KiB of the key file is read.
        standin.set_trusted_public_key(key.read(64 * 1024));
    }
    // The owner token is accepted unless --no-owner is given.
    standin.set_accept_owner_token(!parser.isSet(no_owner_option));
    standin.set_token_lifetime(lifetime);
    standin.set_time_seed(seed);
    standin.set_request_history_limit(history);

    QString error;
    if (!standin.start(static_cast<quint16>(port), &error)) {
        err << "firestore-standin: cannot listen on 127.0.0.1:" << port << ": " << error << "\n";
        return 1;
    }
    out << "Firestore stand-in listening on " << standin.host_port() << "\n"
        << "  FIRESTORE_EMULATOR_HOST=" << standin.host_port() << "\n"
        << "  token endpoint: " << standin.token_uri() << "\n";
    out.flush();

    // The handler only sets a flag; the event loop notices it.
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    // Polling every 200 ms turns a signal into a normal event-loop quit within about that
    // interval, so shutdown runs in ordinary code rather than inside the handler.
    QTimer stop_poll;
    QObject::connect(&stop_poll, &QTimer::timeout, &app, [] {
        if (g_stop_requested != 0) {
            QCoreApplication::quit();
        }
    });
    stop_poll.start(200);
    const int status = QCoreApplication::exec();
    // stop() runs after the loop returns, whether it ended by signal or otherwise.
    standin.stop();
    return status;
}
