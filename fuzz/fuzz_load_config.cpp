// load_config on arbitrary content of firebase_config.json in a private
// data directory: a configuration or CloudConfigError, nothing else; a
// configuration that is not ready says why.

#include "core/cloud/cloud_config.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

using namespace vantorelle;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    fuzzing::ensure_application();
    // Everything this target reads or writes stays in its scratch directory:
    // the data directory, and an empty stand-in for the project root.
    const QString data = fuzzing::scratch_dir() + QStringLiteral("/data");
    const QString root = fuzzing::scratch_dir() + QStringLiteral("/root");
    QDir().mkpath(data);
    QDir().mkpath(root);
    QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("VANTORELLE_DATA_DIR", data.toUtf8());
    cloud_config::testing::override_project_root(root);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzzing::write_scratch_file(data, size, QStringLiteral("data/") + QLatin1String(cloud_config::CONFIG_FILENAME));
    try {
        const CloudConfig config = cloud_config::load_config(true);
        if (config.is_ready() != config.why_not_ready().isEmpty())
            fuzzing::fail("readiness and its reason disagree", config.why_not_ready());
    } catch (const CloudConfigError&) {
    }
    (void)path;
    return 0;
}
