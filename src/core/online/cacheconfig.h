#pragma once

// "CacheConfig.xml": where the online documents cache lies and which archive
// versions it already holds; the extraction of archives into the cache; and
// the checks that keep names from the portal inside the cache.

#include <memory>
#include <vector>

#include "core/base/tobject.h"
#include "core/model/defineunit.h"

#include <QString>

// The cache root written into a new file (expanded when read).
inline constexpr const char* DefaultCachePathText = "%HOME%/.cache/eCTDCache";

struct TCachedApp
{
    QString ApplicationNum;
    QString ToCVersion;
    QString STFVersiong;
};

class TCacheConfig : public TObject
{
public:
    TCacheConfig();
    ~TCacheConfig() override;

    // Root of the documents cache; DefaultCachePathText expanded at creation.
    QString CachedPath;
    // The file read and written; set by the owner first.
    QString CacheConfigFileName;
    // Records in file order (owned).
    std::vector<std::unique_ptr<TCachedApp>> CachedAppList;

    void ClearCachedList();
    // Appends the file's records; nothing when the file is missing.
    void ReadCachedConfig();
    // Records one archive version in the file (the object's fields stay).
    void UpdateCachedConfig(const QString& AppNum, const QString& ToCVer, TCachedVerType aCVT);
};

// A leading "%NAME%" replaced by the variable's value (empty when unset).
QString ExpandEnvPrefix(const QString& path);

// Extracts every entry below LocalDir (folders made, files replaced). An
// archive with an entry that is absolute, holds "..", or is a link is refused
// as a whole; nothing is written outside LocalDir. On failure the user sees
// the error (OnlineContext().ShowUnzipError) and it is logged.
bool UnzipFileToLocalDir(const QString& ZipFileName, const QString& LocalDir);
// Deletes from LocalDir the files the archive's entries name (what an
// extraction of it left there); entries that UnzipFileToLocalDir would refuse
// and anything that is not a plain file are skipped. False when the archive
// cannot be read.
bool RemoveArchiveFilesFromFolder(const QString& ZipFileName, const QString& LocalDir);

// A portal name for a cache folder ("APP1\0003", "APP1\0003\"): parts
// separated by "\" (one final "\" allowed), each non-empty, not "." or "..",
// without "/" or NUL.
bool IsSafeCacheName(const QString& name);
// cacheRoot joined with a safe name ("\" as "/"); empty when the name is not
// safe or the result would not lie inside the root.
QString CacheFolderPath(const QString& cacheRoot, const QString& name);
// Deletes folder with its content only when it lies inside cacheRoot.
bool DeleteCacheFolder(const QString& cacheRoot, const QString& folder);
