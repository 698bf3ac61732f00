#pragma once

// One entry of the application list and the reader that describes an
// application folder by its own files.

#include "core/base/objectlist.h"
#include "core/base/tobject.h"

#include <QDateTime>
#include <QString>

#include <memory>

class TSettings;

// A sequence of this folder that belongs to another application (US 3.3
// application sets).
class TSecondarySequence : public TObject
{
public:
    // The other application's number.
    QString ApplicationNum;
    // The sequence number the regional file gives for that application.
    QString SequenceNum;
    // The sequence folder's full path, without a trailing separator.
    QString SequencePath;
};

class TProviderApp : public TObject
{
public:
    TProviderApp() = default;
    ~TProviderApp() override = default;

    // "eCTD", "NeeS" or "EAEU".
    QString Format;
    // The application number, or the folder's last name when none is found.
    QString ID;
    QString Description;
    // Upper case ("US", "EU", ... "EAEU"); empty when not found.
    QString Region;
    QString PathOrURL;
    // Set by the application-list code.
    QString OpenedDatetime;
    bool IsInFavorites = false;
    // The folder's last-write time (local) when it was read; invalid when not read.
    QDateTime LastModifyDateTime;
    bool isPrimaryApplication = false;
    TObjectList<TObject> CrossRefAppsList;
    TObjectList<TSecondarySequence> MyOtherSequencesList;
};

// The application list's order: OpenedDatetime as text, without regard to case.
int CompareAppsByOpenedTime(const TProviderApp* a, const TProviderApp* b);

// Describes the application at Path (a folder, or one EAEU dossier file).
//
// The path alone decides what it is: an EAEU dossier file, or a folder without
// an eCTD "index.xml" in it or in a subfolder that holds an EAEU dossier file
// anywhere below, gives an "EAEU" entry; otherwise the entry is "NeeS" (a
// folder with table-of-contents PDFs) or "eCTD", filled from the sequences'
// backbones and module-1 regional files. Unreadable files are ignored, so
// every path yields an entry.
//
// Settings (may be null) gives the AU sequence-description displays; without
// it the code itself is the description. Nothing else of the running program
// is read, so any thread may call this while the settings stay unchanged.
std::unique_ptr<TProviderApp> ReadApplicationFolder(const QString& Path, const TSettings* Settings = nullptr);
