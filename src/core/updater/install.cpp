#include "core/updater/install.h"

namespace vantorelle::updater {

InternalStartupArgs parse_internal_startup_args(const QStringList& argv)
{
    InternalStartupArgs result;
    const QString marker_flag = QString::fromLatin1(SUCCESS_MARKER_ARG);
    const QString rollback_flag = QString::fromLatin1(ROLLBACK_ARG);
    for (qsizetype i = 0; i < argv.size(); ++i) {
        const QString& arg = argv.at(i);
        const bool has_value = i + 1 < argv.size();
        if (has_value && arg == marker_flag) {
            result.success_marker = argv.at(++i);
        } else if (has_value && arg == rollback_flag) {
            result.rollback_log = argv.at(++i);
        } else {
            result.arguments.append(arg);
        }
    }
    return result;
}

} // namespace vantorelle::updater
