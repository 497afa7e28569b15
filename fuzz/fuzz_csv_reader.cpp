// The CSV reader on arbitrary bytes: strict decoding, delimiter sniffing on
// whole and cut-off samples, and parsing with every candidate delimiter.

#include "core/services/csv_reader.h"
#include "fuzz_support.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace vantorelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString text;
    try {
        text = csv_reader::decode_utf8(bytes);
    } catch (const CsvReadError&) {
        // Not UTF-8: the import shows the reader's message. Carry on with
        // the lenient decoding so the parser still sees the bytes.
        text = fuzzing::as_text(data, size);
    }
    const QList<QStringList> records = csv_reader::read_text(text);
    for (const QStringList& record : records) {
        if (record.isEmpty())
            fuzzing::fail("read_text gave an empty record", text.left(200));
    }
    for (const char16_t delimiter : csv_reader::CANDIDATE_DELIMITERS)
        (void)csv_reader::parse(text, QChar(delimiter));
    (void)csv_reader::sniff_delimiter(text.left(csv_reader::SNIFF_SAMPLE_CHARS), text.size() > csv_reader::SNIFF_SAMPLE_CHARS);
    (void)csv_reader::sniff_delimiter(text.left(text.size() / 2), true);
    return 0;
}
