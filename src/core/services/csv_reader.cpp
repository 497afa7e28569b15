/*
 * Turns a CSV file's bytes into records of fields. read_file checks the path and size, reads the
 * bytes, and passes them to decode_text. decode_text tries strict UTF-8 first and falls back to
 * Windows-1250. read_text then sniffs the delimiter on a leading sample and parses the whole text
 * with it. parse is a four-state machine; the sniffer runs parse once per candidate, so delimiters
 * inside quotes are not counted.
 */
#include "core/services/csv_reader.h"

#include "core/services/windows_1250.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <map>

namespace vantorelle {

CsvReadError::CsvReadError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace csv_reader {

namespace {

constexpr QChar QUOTE = u'"';

bool is_line_end(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Field counts per record under one delimiter (records as parse() splits them).
QList<int> delimiter_counts(const QString& sample, QChar delimiter, bool truncated)
{
    // Fields less one is the number of delimiters outside quotes: with ';', "a;b;c" counts 2,
    // while with ',' the same record counts 0.
    QList<QStringList> records = parse(sample, delimiter);
    if (truncated && !records.isEmpty()) {
        records.removeLast();
    }
    QList<int> counts;
    counts.reserve(records.size());
    for (const QStringList& record : records) {
        counts.append(static_cast<int>(record.size()) - 1);
    }
    return counts;
}

} // namespace

QList<QStringList> parse(const QString& text, QChar delimiter)
{
    enum class State { StartField, Unquoted, Quoted, QuoteInQuoted };

    QList<QStringList> records;
    QStringList record;
    QString field;
    State state = State::StartField;
    // This flag is why an empty line gives no record, while a line holding only ";" gives two
    // empty fields.
    bool record_started = false; // anything (even an empty field) was read on this line

    const auto end_field = [&]() {
        record.append(field);
        field.clear();
        state = State::StartField;
    };
    const auto end_record = [&]() {
        if (record_started) {
            // The field in progress is the record's last field and is added only here.
            end_field();
            records.append(record);
        }
        record.clear();
        field.clear();
        state = State::StartField;
        record_started = false;
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        switch (state) {
        case State::StartField:
        case State::Unquoted:
            if (c == delimiter) {
                record_started = true;
                end_field();
            } else if (is_line_end(c)) {
                if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') {
                    ++i;
                }
                end_record();
            } else if (c == QUOTE && state == State::StartField) {
                record_started = true;
                state = State::Quoted;
            } else {
                record_started = true;
                field.append(c);
                state = State::Unquoted;
            }
            break;
        case State::Quoted:
            if (c == QUOTE) {
                // The next character decides whether this quote is a doubled one or the closing
                // one.
                state = State::QuoteInQuoted;
            } else if (c == u'\r') {
                // Line breaks inside a field are kept as one "\n".
                if (i + 1 < n && text.at(i + 1) == u'\n') {
                    ++i;
                }
                field.append(u'\n');
            } else {
                field.append(c);
            }
            break;
        case State::QuoteInQuoted:
            if (c == QUOTE) {
                field.append(QUOTE); // a doubled quote stands for one
                state = State::Quoted;
            } else if (c == delimiter) {
                end_field();
            } else if (is_line_end(c)) {
                if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') {
                    ++i;
                }
                end_record();
            } else {
                // Text after the closing quote belongs to the same field.
                field.append(c);
                state = State::Unquoted;
            }
            break;
        }
    }
    // Flushes a last record that has no line break after it, including a quoted field left open.
    // After a trailing line break, record_started is false and nothing is added.
    end_record();
    return records;
}

std::optional<QChar> sniff_delimiter(const QString& sample, bool truncated)
{
    // For each candidate: the most frequent number of delimiters per record
    // and how consistently it occurs (records with that number, less the
    // records with any other number, over all records).
    struct Mode {
        int delimiters = 0;
        double consistency = 0.0;
    };
    std::map<char16_t, Mode> modes;
    for (char16_t candidate : CANDIDATE_DELIMITERS) {
        const QList<int> counts = delimiter_counts(sample, QChar(candidate), truncated);
        if (counts.isEmpty()) {
            continue;
        }
        std::map<int, int> frequency;
        for (int count : counts) {
            ++frequency[count];
        }
        int mode_value = 0;
        // Starting at -1 lets the first count be taken. The map runs through counts in ascending
        // order, and the strict ">" gives a tie to the smaller count.
        int mode_records = -1;
        for (const auto& [value, records] : frequency) {
            if (records > mode_records) {
                mode_value = value;
                mode_records = records;
            }
        }
        const int others = static_cast<int>(counts.size()) - mode_records;
        // Example: 20 records, 19 with 2 delimiters and 1 with another count give (19 - 1) / 20 =
        // 0.9.
        modes[candidate] = Mode{mode_value, double(mode_records - others) / double(counts.size())};
    }

    // The strictest consistency that some candidate reaches decides; among
    // equally consistent candidates the preferred order decides.
    for (int percent = 100; percent >= 90; --percent) {
        // The small margin keeps a consistency of exactly 0.9 from failing through floating-point
        // rounding. Stepping down from 100 lets a fully consistent later candidate beat a
        // preferred one at 0.95.
        const double threshold = percent / 100.0 - 1e-9;
        for (char16_t candidate : CANDIDATE_DELIMITERS) {
            const auto it = modes.find(candidate);
            // A candidate absent from every record has mode 0 with consistency 1, so it must be
            // excluded here.
            if (it != modes.end() && it->second.delimiters > 0 && it->second.consistency >= threshold) {
                return QChar(candidate);
            }
        }
    }
    return std::nullopt;
}

QString decode_utf8(const QByteArray& bytes)
{
    // The whole buffer is decoded in one call, so hasError covers every byte.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw CsvReadError(QStringLiteral("Plik CSV nie jest zapisany w kodowaniu UTF-8."));
    }
    // The decoder drops a leading byte-order mark already; a second one, or
    // one kept by another decoder, is not part of the first header.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text;
}

DecodedText decode_text(const QByteArray& bytes)
{
    try {
        return DecodedText{decode_utf8(bytes), TextEncoding::Utf8};
    } catch (const CsvReadError&) {
        // Excel on a Polish Windows saves its CSV in Windows-1250.
        if (std::optional<QString> text = windows_1250::decode_plausible(bytes)) {
            return DecodedText{std::move(*text), TextEncoding::Windows1250};
        }
        // The UTF-8 error is rethrown when the bytes do not read plausibly as Windows-1250 either.
        throw;
    }
}

QList<QStringList> read_text(const QString& text)
{
    // Only a text longer than the sample can have a cut-off last record in it.
    const bool truncated = text.size() > SNIFF_SAMPLE_CHARS;
    const QString sample = text.left(SNIFF_SAMPLE_CHARS);
    const QChar delimiter = sniff_delimiter(sample, truncated).value_or(QChar(DEFAULT_DELIMITER));
    return parse(text, delimiter);
}

QList<QStringList> read_file(const QString& path, TextEncoding* encoding)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    // isFile refuses directories and missing paths with the same message as a failed open.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        throw CsvReadError(QStringLiteral("Nie można odczytać pliku %1.").arg(shown));
    }
    if (file.size() > MAX_FILE_BYTES) {
        throw CsvReadError(QStringLiteral("Plik %1 jest zbyt duży do importu.").arg(shown));
    }
    // Reading at most one byte past the limit catches a file that is larger than its reported
    // size, without reading all of it.
    const QByteArray bytes = file.read(MAX_FILE_BYTES + 1);
    if (bytes.size() > MAX_FILE_BYTES) {
        throw CsvReadError(QStringLiteral("Plik %1 jest zbyt duży do importu.").arg(shown));
    }
    if (file.error() != QFileDevice::NoError) {
        throw CsvReadError(QStringLiteral("Nie można odczytać pliku %1.").arg(shown));
    }
    const DecodedText decoded = decode_text(bytes);
    // encoding is optional; a null pointer just skips reporting it.
    if (encoding != nullptr) {
        *encoding = decoded.encoding;
    }
    return read_text(decoded.text);
}

} // namespace csv_reader
} // namespace vantorelle
