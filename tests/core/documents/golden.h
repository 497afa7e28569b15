#pragma once

#include <QString>

namespace vantorelle::testing {

// Compares a produced document with tests/data/documents/<name>. With
// VANTORELLE_UPDATE_GOLDENS=1 in the environment the file is rewritten from
// the produced text first (review the diff before keeping it).
// Returns an empty text on a match, else a description of the first difference.
QString golden_difference(const QString& name, const QString& actual);

} // namespace vantorelle::testing
