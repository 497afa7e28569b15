#pragma once

#include <QString>

namespace vantorelle {

// 32 lower-case hexadecimal digits of a random (version 4) UUID, no hyphens.
QString new_uid();

} // namespace vantorelle
