/*
 * Compares produced document text with a stored golden file under documents/ in the test data and
 * reports the first line that differs. When VANTORELLE_UPDATE_GOLDENS is 1, it rewrites the file
 * from the produced text before comparing.
 */
#include "golden.h"

#include "support/test_environment.h"

#include <QFile>
#include <QStringList>

namespace vantorelle::testing {

QString golden_difference(const QString& name, const QString& actual)
{
    const QString path = test_data_path(QStringLiteral("documents/") + name);
    // out closes when this block ends, so the read below sees the freshly written text and the
    // comparison then passes.
    if (qEnvironmentVariableIntValue("VANTORELLE_UPDATE_GOLDENS") == 1) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return QStringLiteral("cannot write golden %1").arg(path);
        }
        out.write(actual.toUtf8());
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("golden %1 is missing").arg(path);
    }
    const QString expected = QString::fromUtf8(file.readAll());
    if (expected == actual) {
        return QString();
    }
    const QStringList expected_lines = expected.split(QLatin1Char('\n'));
    const QStringList actual_lines = actual.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::max(expected_lines.size(), actual_lines.size()); ++i) {
        const QString want = expected_lines.value(i, QStringLiteral("<end>"));
        const QString got = actual_lines.value(i, QStringLiteral("<end>"));
        if (want != got) {
            return QStringLiteral("%1 line %2\n expected: %3\n actual:   %4").arg(name).arg(i + 1).arg(want, got);
        }
    }
    return QStringLiteral("%1 differs").arg(name);
}

} // namespace vantorelle::testing
