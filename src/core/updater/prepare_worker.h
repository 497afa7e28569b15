#pragma once

// The preparation of one release, on a thread of its own: download, check
// and extract the archive, and prepare a safe installation. Everything is
// downloaded and extracted in a working directory "download-…" of the
// updater folder, which is removed whatever the outcome; the prepared plan
// itself lives beside the installed application and in the updater folder.

#include "core/updater/update_policy.h"
#include "core/updater/update_types.h"

#include <QString>
#include <QThread>

namespace vantorelle::updater {

class _PrepareWorker : public QThread {
    Q_OBJECT

public:
    static const QString PHASE_DOWNLOAD;  // "Pobieranie aktualizacji…"
    static const QString PHASE_EXTRACT;   // "Sprawdzanie i rozpakowywanie…"
    static const QString PHASE_INSTALL;   // "Przygotowywanie bezpiecznej instalacji…"

    _PrepareWorker(const ReleaseManifest& manifest, const UpdatePolicy& policy, double download_timeout,
                   QObject* parent = nullptr);

signals:
    void phase(const QString& text);
    void progress(const vantorelle::DownloadProgress& progress);
    void prepared(const vantorelle::updater::PreparedInstall& plan);
    void failed(const QString& message);
    void cancelled();

protected:
    // Exactly one of prepared, failed and cancelled ends every run; a
    // failure after the thread's interruption was requested counts as
    // cancelled (the user stopped it; the error is its consequence).
    void run() override;

private:
    // The steps, each between two cancellation points.
    QString _download(const QString& work_dir);
    QString _extract(const QString& archive, const QString& work_dir);
    PreparedInstall _prepare(const QString& extracted);
    bool _cancel_requested() const { return isInterruptionRequested(); }

    ReleaseManifest m_manifest;
    UpdatePolicy m_policy;
    double m_download_timeout;
};

} // namespace vantorelle::updater
