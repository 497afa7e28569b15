// The exact warehouse sum over correction texts, one per input line, and
// its printed form: the printed sum must read back through the same rules
// to the same value.

#include "core/documents/correction_total.h"
#include "fuzz_support.h"

#include <QVariant>

#include <cstddef>
#include <cstdint>

using namespace vantorelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList texts = fuzzing::as_lines(data, size);
    const documents::ExactDecimal total = documents::correction_numeric_total(texts);
    const QString printed = documents::format_correction_total(total);
    const QString reread = documents::format_correction_total(documents::correction_numeric_total(QStringList{printed}));
    if (reread != printed)
        fuzzing::fail("printed sum does not read back", printed + QStringLiteral(" -> ") + reread);
    (void)documents::format_correction_total(QVariant(texts.value(0)));
    return 0;
}
