#pragma once

// Release constants. APP_VERSION is the only place where the version is set.

namespace vantorelle {

inline constexpr const char APP_NAME[] = "Vantorelle";
inline constexpr const char APP_VERSION[] = "2026.1.26";
inline constexpr const char BUNDLE_IDENTIFIER[] = "pl.vantorelle.Vantorelle";
inline constexpr const char UPDATE_DOCUMENT_ID[] = "vantorelleRelease";

} // namespace vantorelle
