// parse_release_manifest on arbitrary JSON: a manifest or
// ManifestValidationError, nothing else; an accepted manifest has a
// 64-digit hash and an HTTPS address.

#include "core/updater/release_manifest.h"
#include "core/updater/updater_errors.h"
#include "fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstddef>
#include <cstdint>

using namespace vantorelle;

namespace {

void check(const QJsonValue& value)
{
    try {
        const ReleaseManifest manifest = updater::parse_release_manifest(value);
        if (manifest.sha256.size() != 64)
            fuzzing::fail("accepted a hash that is not 64 digits", manifest.sha256);
        // The scheme is compared in lower case, as the validation does.
        if (!manifest.download_url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            fuzzing::fail("accepted a download address that is not HTTPS", manifest.download_url);
        if (manifest.size_bytes && *manifest.size_bytes <= 0)
            fuzzing::fail("accepted a size that is not positive", QString::number(*manifest.size_bytes));
        (void)updater::update_is_available(QStringLiteral("2026.1.26"), manifest);
    } catch (const ManifestValidationError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    QJsonValue value;
    if (document.isObject())
        value = document.object();
    else if (document.isArray())
        value = document.array();
    // The whole answer, and its "result" object as the fetch hands it over.
    check(value);
    if (value.isObject())
        check(value.toObject().value(QLatin1String("result")));
    return 0;
}
