// import-products: adds or updates catalogue products from a CSV or XLSX
// file, the same import the products view offers, on the user's database.

#include "cli/cli_command.h"

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/services/csv_reader.h"
#include "core/services/product_import.h"
#include "core/services/service_error.h"
#include "core/shell/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace vantorelle::cli {

namespace {

// True for a CSV file that holds nothing but blanks (a byte-order mark
// included): it has no header row, so there is nothing to import and the
// user most likely picked the wrong file.
bool is_blank_csv(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix().toLower() != QLatin1String("csv") || !info.isFile()) {
        return false;
    }
    // A file with real content is never read whole here; the import does that.
    constexpr qint64 probe_bytes = 4096;
    if (info.size() > probe_bytes) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false; // the import reports the unreadable file
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    return bytes.trimmed().isEmpty();
}

int run_import_products(const QStringList& args)
{
    if (args.size() != 1 || args.first().isEmpty()) {
        print_err(QStringLiteral("Użycie: vantorelle-cli import-products PLIK (CSV lub XLSX)."));
        return 2;
    }
    const QString path = args.first();
    const QString shown = QDir::toNativeSeparators(path);
    try {
        if (is_blank_csv(path)) {
            print_err(QStringLiteral("Plik %1 jest pusty: brak wiersza nagłówków do importu.").arg(shown));
            return 1;
        }
        db::init_db(db::db_file_path());
        product_import::ReadInfo read;
        const QList<product_import::RawRow> rows = product_import::read_product_rows(path, &read);
        if (read.windows_1250) {
            print_out(csv_reader::WINDOWS_1250_NOTICE);
        }
        const product_import::ImportCounts counts = product_import::import_product_rows(rows);
        print_out(QStringLiteral("Dodano nowych: %1").arg(counts.added));
        print_out(QStringLiteral("Zaktualizowano: %1").arg(counts.updated));
        print_out(QStringLiteral("Pominięto bez nazwy: %1").arg(counts.skipped));
        return 0;
    } catch (const ProductImportError& error) {
        print_err(error.message());
    } catch (const ServiceError& error) {
        print_err(error.message());
    } catch (const db::DatabaseError& error) {
        print_err(error.message());
    } catch (const paths::DataDirectoryError& error) {
        print_err(error.message());
    } catch (const std::exception& error) {
        print_err(QStringLiteral("Import produktów nie powiódł się: %1").arg(QString::fromUtf8(error.what())));
    }
    return 1;
}

const CliCommandRegistration registration{CliCommand{
    QStringLiteral("import-products"),
    QStringLiteral("import-products PLIK"),
    QStringLiteral("Importuje produkty z pliku CSV lub XLSX: dopasowane po kodzie lub nazwie aktualizuje, pozostałe dodaje."),
    run_import_products,
}};

} // namespace

} // namespace vantorelle::cli
