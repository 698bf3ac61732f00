// The INI reader: any file, every read function, then writes back.
#include "fuzz_common.h"

#include "core/base/inifile.h"

// Puts the input on disk as an INI file and queries it through the reader, capped at 100 sections
// and 100 keys in each so a large input stays quick. The same object then edits the file. A second
// reader on that path must find the integer written last, or the process aborts.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::InitProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/fuzz.ini");
    if (!fuzz::WriteFile(path, fuzz::Bytes(data, size)))
        return 0;
    TIniFile ini(path);
    const QStringList sections = ini.ReadSections();
    for (int i = 0; i < sections.size() && i < 100; ++i) {
        const QString& s = sections[i];
        (void)ini.SectionExists(s);
        (void)ini.ReadSectionValues(s);
        const QStringList keys = ini.ReadSection(s);
        for (int k = 0; k < keys.size() && k < 100; ++k) {
            (void)ini.ReadString(s, keys[k]);
            (void)ini.ReadInteger(s, keys[k], -1);
            (void)ini.ReadBool(s, keys[k], false);
            (void)ini.ValueExists(s, keys[k]);
        }
    }
    (void)ini.ReadInteger(QStringLiteral("setup"), QStringLiteral("language"), 1033);
    // first() and last() need a non-empty list. With one section both name it, so the section just
    // edited is also the one erased.
    if (!sections.isEmpty()) {
        ini.WriteString(sections.first(), QStringLiteral("fuzz"), QStringLiteral("1"));
        ini.DeleteKey(sections.first(), QStringLiteral("fuzz"));
        ini.EraseSection(sections.last());
    }
    ini.WriteInteger(QStringLiteral("new"), QStringLiteral("n"), 7);
    // What was written reads back.
    TIniFile again(path);
    // The default of 0 differs from 7, so a lost write cannot pass for a good one.
    if (again.ReadInteger(QStringLiteral("new"), QStringLiteral("n"), 0) != 7)
        abort();
    return 0;
}
