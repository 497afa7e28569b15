// The XLSX reader on arbitrary bytes written to a file: it must give rows
// within its limits or refuse with XlsxReadError, nothing else.

#include "core/services/xlsx_reader.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

using namespace vantorelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::ensure_application();
    const QString path = fuzzing::write_scratch_file(data, size, QStringLiteral("input.xlsx"));
    // The application's own limits, except a lower cell count so that one
    // input cannot spend the fuzzer's memory budget on null cells.
    xlsx_reader::Limits limits;
    limits.max_cells = 200000;
    try {
        const QList<xlsx_reader::Row> rows = xlsx_reader::read_active_sheet(path, limits);
        if (rows.size() > limits.max_rows)
            fuzzing::fail("more rows than the limit", QString::number(rows.size()));
        qint64 cells = 0;
        for (const auto& row : rows) {
            if (row.size() > limits.max_columns)
                fuzzing::fail("more columns than the limit", QString::number(row.size()));
            cells += row.size();
        }
        if (cells > limits.max_cells)
            fuzzing::fail("more cells than the limit", QString::number(cells));
    } catch (const XlsxReadError&) {
    }
    // Cell references of the sheet XML, taken from the raw bytes as well.
    const int column = xlsx_reader::column_from_reference(fuzzing::as_text(data, size > 64 ? 64 : size));
    if (column < 0)
        fuzzing::fail("negative column", QString::number(column));
    return 0;
}
