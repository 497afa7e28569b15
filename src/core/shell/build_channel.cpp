/*
 * Finds the update channel of a packaged build from a small JSON file shipped with its resources.
 * packaged_update_channel gives nullopt outside a frozen build, when the file cannot be opened, or
 * on any exception. Otherwise it passes at most BUILD_METADATA_MAX_BYTES + 1 bytes to
 * channel_from_metadata. That function accepts only a UTF-8 JSON object whose app and version
 * equal this build's constants and whose channel is in SUPPORTED_UPDATE_CHANNELS.
 */
#include "core/shell/build_channel.h"

#include "core/shell/app_version.h"
#include "core/shell/paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace vantorelle::build_channel {

std::optional<QString> channel_from_metadata(const QByteArray& bytes)
{
    // A larger file reaches this check as 4097 bytes and gives nullopt, so it is rejected instead
    // of having its truncated text parsed.
    if (bytes.isEmpty() || bytes.size() > BUILD_METADATA_MAX_BYTES) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject obj = doc.object();
    const QJsonValue app = obj.value(QStringLiteral("app"));
    const QJsonValue version = obj.value(QStringLiteral("version"));
    // Metadata naming another application or version gives nullopt.
    if (!app.isString() || app.toString() != QString::fromUtf8(APP_NAME)) {
        return std::nullopt;
    }
    if (!version.isString() || version.toString() != QString::fromUtf8(APP_VERSION)) {
        return std::nullopt;
    }
    const QJsonValue channel = obj.value(QStringLiteral("channel"));
    if (channel.isString() && SUPPORTED_UPDATE_CHANNELS.contains(channel.toString())) {
        return channel.toString();
    }
    return std::nullopt;
}

std::optional<QString> packaged_update_channel()
{
    try {
        if (!paths::is_frozen()) {
            return std::nullopt;
        }
        QFile file(paths::resource_path(QString::fromUtf8(BUILD_METADATA_FILE)));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        // Read one byte past the limit so an oversized file is recognised
        // without reading all of it.
        const QByteArray bytes = file.read(BUILD_METADATA_MAX_BYTES + 1);
        return channel_from_metadata(bytes);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace vantorelle::build_channel
