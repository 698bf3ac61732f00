// The settings reader on any UserSettings.xml.
#include "fuzz_common.h"

#include "core/settings/settings.h"
#include "parsing/usersettingsreader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::InitProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/UserSettings.xml");
    if (!fuzz::WriteFile(path, fuzz::Bytes(data, size)))
        return 0;
    TSettings settings;
    ParseUserSettings(settings, path);
    // A second read over filled tables empties them first.
    ParseUserSettings(settings, path);
    return 0;
}
