#pragma once

// The release check of the update controller, on a thread of its own.

#include "core/updater/update_types.h"

#include <QString>
#include <QThread>

#include <optional>

namespace vantorelle::updater {

class _CheckWorker : public QThread {
    Q_OBJECT

public:
    // platform_name: "darwin" or "win32"; absent means the running system.
    _CheckWorker(std::optional<QString> platform_name, double timeout, QObject* parent = nullptr);

signals:
    void checked(const vantorelle::ReleaseManifest& manifest);
    void failed(const QString& message);

protected:
    // Fetches the manifest for the platform and emits checked with it; any
    // error is emitted as failed with its text.
    void run() override;

private:
    std::optional<QString> m_platform_name;
    double m_timeout;
};

// The Polish sentence an updater error carries (every error of the updater
// holds it as its UTF-8 what()).
QString _worker_error_text(const std::exception& error);

} // namespace vantorelle::updater
