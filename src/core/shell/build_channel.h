#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantorelle::build_channel {

inline const QStringList SUPPORTED_UPDATE_CHANNELS{QStringLiteral("stable"), QStringLiteral("build-only")};
inline constexpr qint64 BUILD_METADATA_MAX_BYTES = 4096;
inline constexpr const char BUILD_METADATA_FILE[] = "vantorelle-build.json";

// The trusted update channel of a packaged build, or nullopt. Never throws.
std::optional<QString> packaged_update_channel();

// The checks behind packaged_update_channel(), on the raw file bytes.
std::optional<QString> channel_from_metadata(const QByteArray& bytes);

} // namespace vantorelle::build_channel
