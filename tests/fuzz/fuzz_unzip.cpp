// The portal archive extraction into a fresh folder: nothing may be written
// outside it, and no link may be made.
#include "fuzz_common.h"

#include "core/online/cacheconfig.h"
#include "core/online/onlinecontext.h"

#include <QDirIterator>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::InitProcess(argc, argv);
    OnlineContext().ShowUnzipError = [](const QString&, const QString&) {};
    return 0;
}

namespace {

// Every name below a folder, links included, not followed.
QStringList Listing(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next();
    names.sort();
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // outer/ holds the archive and the target; only outer/cache/target may change.
    QTemporaryDir outer;
    const QString zip = outer.path() + QStringLiteral("/portal.zip");
    if (!fuzz::WriteFile(zip, fuzz::Bytes(data, size)))
        return 0;
    QDir().mkpath(outer.path() + QStringLiteral("/cache/sibling"));
    const QString target = outer.path() + QStringLiteral("/cache/target");
    const QStringList before = Listing(outer.path());

    UnzipFileToLocalDir(zip, target);

    QStringList after = Listing(outer.path());
    QStringList outside;
    for (const QString& name : after) {
        if (name == target || name.startsWith(target + QLatin1Char('/'))) {
            if (QFileInfo(name).isSymLink()) {
                fprintf(stderr, "link made by the extraction: %s\n", qPrintable(name));
                abort();
            }
            continue;
        }
        if (!before.contains(name))
            outside << name;
    }
    if (!outside.isEmpty()) {
        fprintf(stderr, "written outside the target: %s\n", qPrintable(outside.join(QLatin1Char(' '))));
        abort();
    }
    // Extraction over what the first one left replaces it.
    UnzipFileToLocalDir(zip, target);
    QDir(outer.path()).removeRecursively();
    return 0;
}
