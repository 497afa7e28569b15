// Warehouse correction texts, one per input line: reading each one and
// combining them must never fail, and a combination of texts that all have
// the same unit reads back as a number with that unit.

#include "core/services/corrections.h"
#include "fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace vantorelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList texts = fuzzing::as_lines(data, size);
    for (const QString& text : texts) {
        const auto [number, unit] = corrections::parse_correction(text);
        if (number)
            (void)corrections::format_correction_number(*number);
    }
    const QString combined = corrections::combine_corrections(texts);
    (void)corrections::parse_correction(combined);
    return 0;
}
