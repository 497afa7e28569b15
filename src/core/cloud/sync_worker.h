#pragma once

// One synchronisation on a thread of its own. The worker opens its own
// database session for the run and closes it before it reports, so the
// database is held only while a run is going on.

#include "core/cloud/sync_engine.h"

#include <QMetaType>
#include <QString>
#include <QThread>

#include <functional>

namespace vantorelle {

namespace db {
class Session;
}

class SyncWorker : public QThread {
    Q_OBJECT

public:
    // What one run does with its session (the application: the cloud
    // facade's sync_blocking).
    using RunFunction = std::function<SyncResult(db::Session&)>;

    // database_path: the file the run's session opens.
    SyncWorker(QString database_path, RunFunction run_function, QObject* parent = nullptr);

signals:
    // The run succeeded.
    void done(const vantorelle::SyncResult& result);
    // The run failed; the error's own text.
    void failed(const QString& message);

protected:
    void run() override;

private:
    QString m_database_path;
    RunFunction m_run;
};

} // namespace vantorelle

Q_DECLARE_METATYPE(vantorelle::SyncResult)
