/*
 * Reads the cell values of the active worksheet of an XLSX file into rows, under size limits.
 * read_active_sheet opens the zip through Archive and follows the package relationships to the
 * workbook part. From the workbook it takes the sheet list and the active tab, resolves that sheet
 * through the workbook's relationships, and loads the shared strings. It then streams the sheet
 * XML through XmlPart into a SheetState. Archive caps the bytes of each part, XmlPart refuses DTDs
 * and entity references, and SheetState counts rows, columns and cells against Limits. Every
 * breach or malformed part throws XlsxReadError with a Polish message.
 */
#include "core/services/xlsx_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <optional>

namespace vantorelle {

XlsxReadError::XlsxReadError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace xlsx_reader {

namespace {

QString damaged_message()
{
    return QStringLiteral("Plik XLSX jest uszkodzony lub nie jest skoroszytem programu Excel.");
}

// Being [[noreturn]], it can end a branch of a function that must otherwise return a value.
[[noreturn]] void fail_damaged()
{
    throw XlsxReadError(damaged_message());
}

// The parts of the archive, read one at a time and never beyond the limit.
class Archive {
public:
    Archive(const QString& path, qint64 max_entry_bytes)
        : m_zip(path), m_max_entry_bytes(max_entry_bytes)
    {
        // A zip that fails to open throws here, so any Archive that exists holds an open zip.
        if (!m_zip.open(QuaZip::mdUnzip)) {
            fail_damaged();
        }
    }
    ~Archive() { m_zip.close(); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Part names match without regard to case; the found part becomes the current file, and read
    // selects it again before use.
    bool contains(const QString& name) { return m_zip.setCurrentFile(name, QuaZip::csInsensitive); }

    QByteArray read(const QString& name)
    {
        if (!m_zip.setCurrentFile(name, QuaZip::csInsensitive)) {
            throw XlsxReadError(QStringLiteral("Plik XLSX jest niekompletny: brak części %1.").arg(name));
        }
        QuaZipFileInfo64 info;
        if (!m_zip.getCurrentFileInfo(&info)) {
            fail_damaged();
        }
        // The declared size is checked first, so an oversized part is refused before anything is
        // inflated.
        if (static_cast<qint64>(info.uncompressedSize) > m_max_entry_bytes) {
            throw too_large();
        }
        QuaZipFile file(&m_zip);
        if (!file.open(QIODevice::ReadOnly)) {
            fail_damaged();
        }
        QByteArray data;
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        // The stored size may lie: count what really comes out.
        for (;;) {
            const qint64 got = file.read(chunk.data(), chunk.size());
            if (got < 0) {
                file.close();
                fail_damaged();
            }
            if (got == 0) {
                break;
            }
            // This is checked before appending, so the data never grows past the limit. With a 100
            // KiB limit, the first 64 KiB chunk fits; a second full chunk would bring the total to
            // 128 KiB and throws.
            if (data.size() + got > m_max_entry_bytes) {
                file.close();
                throw too_large();
            }
            data.append(chunk.constData(), got);
        }
        file.close();
        // The zip error is read only after close, because close is where QuaZipFile reports the
        // checksum result.
        if (file.getZipError() != UNZ_OK) {
            fail_damaged(); // truncated data or a checksum mismatch
        }
        return data;
    }

private:
    // Returned rather than thrown, so callers write throw too_large() and the throw stays visible
    // at the call site.
    static XlsxReadError too_large()
    {
        return XlsxReadError(QStringLiteral("Plik XLSX jest zbyt duży do importu."));
    }

    QuaZip m_zip;
    qint64 m_max_entry_bytes;
};

// A reader that refuses document type declarations: no part of a workbook
// has one, and entity definitions are the classic way to blow up a parser.
class XmlPart {
public:
    explicit XmlPart(const QByteArray& data) : m_reader(data) {}

    // Next start element, or false at the end of the document.
    bool next_start()
    {
        // The loop descends into nested elements too, so callers see every start element of the
        // document in order, whatever its depth.
        while (!m_reader.atEnd()) {
            const QXmlStreamReader::TokenType token = m_reader.readNext();
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
                fail_damaged();
            }
            if (token == QXmlStreamReader::StartElement) {
                return true;
            }
        }
        // atEnd also becomes true on a parse error, so the check tells a clean end from a broken
        // document.
        check();
        return false;
    }

    // Reads up to the end of the current element; calls on_start for each
    // nested start element (which may consume it) until that end.
    template <typename Fn>
    void children(Fn&& on_start)
    {
        // Rule: on_start must consume the element it is called for, through text(), skip() or
        // children(). Otherwise that child's own end tag would be taken as the outer element's end
        // and reading would stop early.
        while (!m_reader.atEnd()) {
            const QXmlStreamReader::TokenType token = m_reader.readNext();
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
                fail_damaged();
            }
            if (token == QXmlStreamReader::StartElement) {
                on_start();
            } else if (token == QXmlStreamReader::EndElement) {
                return;
            }
        }
        check();
        fail_damaged(); // the document ended inside an element
    }

    // The text of a simple element such as <v> or <t>.
    QString text()
    {
        // Text of any nested elements is concatenated rather than raising a reader error.
        const QString value = m_reader.readElementText(QXmlStreamReader::IncludeChildElements);
        check();
        return value;
    }

    void skip()
    {
        m_reader.skipCurrentElement();
        check();
    }

    QStringView name() const { return m_reader.name(); }
    QXmlStreamAttributes attributes() const { return m_reader.attributes(); }

    void check() const
    {
        // Called after each reading step, so every malformed part surfaces as the same
        // damaged-file message.
        if (m_reader.hasError()) {
            fail_damaged();
        }
    }

private:
    QXmlStreamReader m_reader;
};

struct Relationship {
    QString type;
    QString target; // resolved part name inside the archive
};

// "xl/worksheets/../x.xml" → "xl/x.xml"; an absolute target starts at the
// archive root; nothing may climb above the root.
QString resolve_part(const QString& base_dir, const QString& target)
{
    // A leading slash starts at the archive root; otherwise the target joins the base directory.
    // Base "xl" with target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
    QString joined = target.startsWith(u'/') ? target.mid(1)
                                             : (base_dir.isEmpty() ? target : base_dir + u'/' + target);
    QStringList out;
    for (const QString& segment : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".")) {
            continue;
        }
        if (segment == QLatin1String("..")) {
            // A ".." with no segment left to remove would climb above the root, so it is refused;
            // base "" with target "../x.xml" throws.
            if (out.isEmpty()) {
                fail_damaged();
            }
            out.removeLast();
            continue;
        }
        out.append(segment);
    }
    return out.join(u'/');
}

QString directory_of(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    // "xl/workbook.xml" gives "xl"; a part at the root gives an empty string.
    return slash < 0 ? QString() : part.left(slash);
}

QString rels_part_of(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    const QString dir = slash < 0 ? QString() : part.left(slash + 1);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". For a root part "a.xml" the slash
    // index is -1, so mid(0) keeps the whole name and the result is "_rels/a.xml.rels".
    return dir + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QHash<QString, Relationship> read_relationships(Archive& archive, const QString& rels_part,
                                                const QString& source_dir)
{
    QHash<QString, Relationship> result;
    // A missing relationships part is not an error: the empty map lets callers fall back to
    // default part names.
    if (!archive.contains(rels_part)) {
        return result;
    }
    XmlPart xml(archive.read(rels_part));
    while (xml.next_start()) {
        if (xml.name() != QLatin1String("Relationship")) {
            continue;
        }
        const QXmlStreamAttributes attrs = xml.attributes();
        // External targets point outside the archive, so they can never name a part to read.
        if (attrs.value(QLatin1String("TargetMode")) == QLatin1String("External")) {
            continue;
        }
        const QString id = attrs.value(QLatin1String("Id")).toString();
        const QString target = attrs.value(QLatin1String("Target")).toString();
        if (id.isEmpty() || target.isEmpty()) {
            continue;
        }
        // On a repeated Id, the later relationship replaces the earlier one; each target is
        // resolved against source_dir when it is read.
        result.insert(id, Relationship{attrs.value(QLatin1String("Type")).toString(), resolve_part(source_dir, target)});
    }
    return result;
}

// Text with the _xHHHH_ escapes of the file format resolved ("_x000D_" is a
// carriage return, "_x005F_" an underscore that would otherwise start one).
QString unescape_text(const QString& text)
{
    // When there is no "_x" anywhere, the text is returned without building a copy.
    if (!text.contains(QLatin1String("_x"))) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // An escape needs seven characters, "_x", four hex digits and "_", and i + 6 < n keeps the
        // closing index in range. "_x000D_" becomes U+000D. Adding 6 lands on the closing
        // underscore, and the loop's ++i moves past it. Digits that do not parse as hex leave the
        // underscore as ordinary text.
        if (text.at(i) == u'_' && i + 6 < n && text.at(i + 1) == u'x' && text.at(i + 6) == u'_') {
            bool ok = false;
            const uint code = text.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out.append(QChar(char16_t(code)));
                i += 6;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

// The text of a rich or plain string item (<si> or <is>): every <t>, those
// of formatting runs included; phonetic hints (<rPh>) are not text.
QString read_string_item(XmlPart& xml)
{
    QString text;
    xml.children([&] {
        // A plain <t> holds text directly; a run <r> holds <t> elements beside formatting
        // properties, which are skipped.
        if (xml.name() == QLatin1String("t")) {
            text += xml.text();
        } else if (xml.name() == QLatin1String("r")) {
            xml.children([&] {
                if (xml.name() == QLatin1String("t")) {
                    text += xml.text();
                } else {
                    xml.skip();
                }
            });
        } else {
            xml.skip();
        }
    });
    // The escapes are resolved once, on the joined text of all <t> elements, not separately for
    // each run.
    return unescape_text(text);
}

QStringList read_shared_strings(Archive& archive, const QString& part)
{
    QStringList strings;
    XmlPart xml(archive.read(part));
    while (xml.next_start()) {
        // Only <si> elements are appended, so a string's position in the list is the index that
        // cells of type "s" use. Nested <t> elements are consumed by read_string_item and never
        // reach this loop.
        if (xml.name() == QLatin1String("si")) {
            strings.append(read_string_item(xml));
        }
    }
    return strings;
}

QVariant number_value(const QString& raw)
{
    const QString text = raw.trimmed();
    bool ok = false;
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'E')) {
        const qlonglong whole = text.toLongLong(&ok);
        if (ok) {
            return whole;
        }
    }
    const double value = text.toDouble(&ok);
    if (ok) {
        return value;
    }
    return raw; // not a number after all: keep what the file says
}

int parse_positive(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // Row numbers start at 1; "0", "-3" or non-numeric text throw.
    if (!ok || value < 1) {
        fail_damaged();
    }
    return value;
}

// Holds references to the caller's limits and shared strings, which must outlive the reading.
// cells counts every column slot allocated across all rows, gaps included.
struct SheetState {
    const Limits& limits;
    const QStringList& shared_strings;
    QList<Row> rows;
    qint64 cells = 0;
};

QVariant read_cell_value(XmlPart& xml, const QString& type, const QStringList& shared_strings)
{
    std::optional<QString> raw;
    QString inline_text;
    bool has_inline = false;
    xml.children([&] {
        if (xml.name() == QLatin1String("v")) {
            raw = xml.text();
        } else if (xml.name() == QLatin1String("is")) {
            inline_text = read_string_item(xml);
            has_inline = true;
        } else {
            xml.skip(); // formulas (<f>) and extensions: the cached value is what counts
        }
    });

    // Inline strings live in <is>, not <v>; without one, the cell is empty.
    if (type == QLatin1String("inlineStr")) {
        return has_inline ? QVariant(inline_text) : QVariant();
    }
    // A cell without <v>, such as a formatted but blank one, yields an invalid QVariant.
    if (!raw.has_value()) {
        return {};
    }
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = raw->trimmed().toInt(&ok);
        // An index outside the shared strings counts as damage; with no shared-strings part, every
        // "s" cell fails here.
        if (!ok || index < 0 || index >= shared_strings.size()) {
            fail_damaged();
        }
        return shared_strings.at(index);
    }
    if (type == QLatin1String("b")) {
        const QString flag = raw->trimmed();
        // Only "1" or "true" in any case give true; any other text gives false.
        return flag == QLatin1String("1") || flag.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    // Formula strings, error codes and ISO dates are kept as text.
    if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d")) {
        return unescape_text(*raw);
    }
    // Cells with no type attribute, or of type "n", are read as numbers.
    return number_value(*raw);
}

void read_row(XmlPart& xml, SheetState& state)
{
    Row row;
    int last_column = 0;
    xml.children([&] {
        if (xml.name() != QLatin1String("c")) {
            xml.skip();
            return;
        }
        const QXmlStreamAttributes attrs = xml.attributes();
        // A cell without a reference follows the previous one, so the first such cell of a row is
        // column 1.
        int column = last_column + 1;
        const QStringView reference = attrs.value(QLatin1String("r"));
        if (!reference.isEmpty()) {
            column = column_from_reference(reference.toString());
            if (column == 0) {
                fail_damaged();
            }
        }
        // The column limit is checked before the value is read, so an oversized sheet is refused
        // early.
        if (column > state.limits.max_columns) {
            throw XlsxReadError(QStringLiteral("Arkusz ma zbyt wiele kolumn, aby go zaimportować."));
        }
        const QVariant value = read_cell_value(xml, attrs.value(QLatin1String("t")).toString(), state.shared_strings);
        // A repeated or backward column overwrites a slot already counted and adds nothing to
        // cells.
        if (column > row.size()) {
            // The row grows by the whole gap: a cell in A then one in D add 1 and then 3 to cells.
            state.cells += column - row.size();
            if (state.cells > state.limits.max_cells) {
                throw XlsxReadError(QStringLiteral("Arkusz zawiera zbyt wiele komórek, aby go zaimportować."));
            }
            row.resize(column);
        }
        row[column - 1] = value;
        last_column = column;
    });
    // The row is appended even with no cells, keeping each row's position equal to its number
    // minus one.
    state.rows.append(row);
}

void read_sheet(Archive& archive, const QString& part, SheetState& state)
{
    XmlPart xml(archive.read(part));
    while (xml.next_start()) {
        if (xml.name() != QLatin1String("sheetData")) {
            continue;
        }
        // Only the first sheetData is read; the return stops the scan after it.
        xml.children([&] {
            if (xml.name() != QLatin1String("row")) {
                xml.skip();
                return;
            }
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            // A row without "r" takes the number after the rows held so far.
            const int row_number = r.isEmpty() ? int(state.rows.size()) + 1 : parse_positive(r);
            // The limit applies to the row number, so gaps left empty count towards it.
            if (row_number > state.limits.max_rows) {
                throw XlsxReadError(QStringLiteral("Arkusz ma zbyt wiele wierszy, aby go zaimportować."));
            }
            if (row_number <= state.rows.size()) {
                // A row repeated or out of order: the first one stands.
                xml.skip();
                return;
            }
            // Rows missing from the file are empty rows.
            while (state.rows.size() < row_number - 1) {
                state.rows.append(Row{});
            }
            // read_row appends, so afterwards rows.size() equals row_number.
            read_row(xml, state);
        });
        return;
    }
}

struct WorkbookInfo {
    int active_tab = 0;
    QStringList sheet_rel_ids;
};

WorkbookInfo read_workbook(Archive& archive, const QString& part)
{
    WorkbookInfo info;
    bool view_seen = false;
    XmlPart xml(archive.read(part));
    while (xml.next_start()) {
        // Only the first workbookView counts; a non-numeric or negative activeTab gives tab 0.
        if (xml.name() == QLatin1String("workbookView") && !view_seen) {
            view_seen = true;
            const QStringView tab = xml.attributes().value(QLatin1String("activeTab"));
            if (!tab.isEmpty()) {
                bool ok = false;
                const int value = tab.toInt(&ok);
                info.active_tab = ok && value >= 0 ? value : 0;
            }
        } else if (xml.name() == QLatin1String("sheet")) {
            QString rel_id;
            for (const QXmlStreamAttribute& attr : xml.attributes()) {
                // r:id, whichever prefix the relationships namespace got
                if (attr.name() == QLatin1String("id") && !attr.namespaceUri().isEmpty()) {
                    rel_id = attr.value().toString();
                }
            }
            // An empty id is still appended, keeping positions aligned with tab indexes. Such an
            // id is not found among the relationships later, and the active sheet is then reported
            // missing.
            info.sheet_rel_ids.append(rel_id);
        }
    }
    return info;
}

bool type_is(const QString& type, QLatin1String suffix)
{
    // Relationship types are matched by their ending only, so any URI before the suffix passes.
    return type.endsWith(suffix);
}

} // namespace

// "$AB$12" reads A as 1 and then B as 1 × 26 + 2 = 28. Lowercase ASCII letters count through
// toUpper. Digits are required but their value is unused. Anything left over, or a column past
// 1000000, gives 0, which callers treat as damage.
int column_from_reference(const QString& reference)
{
    qsizetype i = 0;
    const qsizetype n = reference.size();
    if (i < n && reference.at(i) == u'$') {
        ++i;
    }
    qint64 column = 0;
    const qsizetype letters_start = i;
    while (i < n && reference.at(i).isLetter() && reference.at(i).unicode() < 128) {
        column = column * 26 + (reference.at(i).toUpper().unicode() - u'A' + 1);
        if (column > 1000000) {
            return 0;
        }
        ++i;
    }
    if (i == letters_start) {
        return 0;
    }
    if (i < n && reference.at(i) == u'$') {
        ++i;
    }
    const qsizetype digits_start = i;
    while (i < n && reference.at(i).isDigit() && reference.at(i).unicode() < 128) {
        ++i;
    }
    if (i == digits_start || i != n) {
        return 0;
    }
    return static_cast<int>(column);
}

QList<Row> read_active_sheet(const QString& path, const Limits& limits)
{
    // Checking for a file first gives a clearer message than a failed zip open would.
    if (!QFileInfo(path).isFile()) {
        throw XlsxReadError(QStringLiteral("Nie można odczytać pliku %1.").arg(QDir::toNativeSeparators(path)));
    }
    Archive archive(path, limits.max_entry_bytes);

    // The package's main part, normally xl/workbook.xml.
    QString workbook_part;
    const QHash<QString, Relationship> package_rels = read_relationships(archive, QStringLiteral("_rels/.rels"), {});
    // QHash iteration order is unspecified, so if several relationships match, any one of them may
    // be taken.
    for (const Relationship& rel : package_rels) {
        if (type_is(rel.type, QLatin1String("/officeDocument"))) {
            workbook_part = rel.target;
            break;
        }
    }
    if (workbook_part.isEmpty()) {
        workbook_part = QStringLiteral("xl/workbook.xml");
    }
    if (!archive.contains(workbook_part)) {
        throw XlsxReadError(QStringLiteral("Plik XLSX jest niekompletny: brak skoroszytu."));
    }

    const WorkbookInfo workbook = read_workbook(archive, workbook_part);
    if (workbook.sheet_rel_ids.isEmpty()) {
        throw XlsxReadError(QStringLiteral("Skoroszyt nie zawiera żadnego arkusza."));
    }
    const QHash<QString, Relationship> workbook_rels =
        read_relationships(archive, rels_part_of(workbook_part), directory_of(workbook_part));

    // The sheet shown when the workbook was last saved; the first one when
    // the stored index points nowhere.
    const int tab = workbook.active_tab < workbook.sheet_rel_ids.size() ? workbook.active_tab : 0;
    const auto sheet_rel = workbook_rels.constFind(workbook.sheet_rel_ids.at(tab));
    if (sheet_rel == workbook_rels.constEnd()) {
        throw XlsxReadError(QStringLiteral("Plik XLSX jest niekompletny: brak aktywnego arkusza."));
    }

    QString strings_part;
    for (const Relationship& rel : workbook_rels) {
        if (type_is(rel.type, QLatin1String("/sharedStrings"))) {
            strings_part = rel.target;
            break;
        }
    }
    // Without a sharedStrings relationship, sharedStrings.xml beside the workbook is tried; if
    // that is absent too, the list stays empty.
    if (strings_part.isEmpty()) {
        const QString fallback = resolve_part(directory_of(workbook_part), QStringLiteral("sharedStrings.xml"));
        if (archive.contains(fallback)) {
            strings_part = fallback;
        }
    }
    // The shared strings are read in full before the sheet, because cells refer to them by index
    // while the sheet streams.
    const QStringList shared_strings =
        strings_part.isEmpty() ? QStringList() : read_shared_strings(archive, strings_part);

    // Checked here so that a missing sheet part gets the active-sheet message rather than read's
    // generic missing-part one.
    if (!archive.contains(sheet_rel->target)) {
        throw XlsxReadError(QStringLiteral("Plik XLSX jest niekompletny: brak aktywnego arkusza."));
    }
    // The state refers to limits and shared_strings, which both live until read_sheet returns.
    SheetState state{limits, shared_strings, {}, 0};
    read_sheet(archive, sheet_rel->target, state);
    return state.rows;
}

} // namespace xlsx_reader
} // namespace vantorelle
