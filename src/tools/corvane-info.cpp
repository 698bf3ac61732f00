// Prints the program's folders and what a submission folder holds.
#include "core/base/version.h"
#include "core/folders/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

// Reports on each folder named on the command line, settling its kind by the first test that
// matches, and writes everything to standard output.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "TESSARA Corvane " << GetAppVersion() << "\n";
    out << "program folder: " << GetAppDir() << "\n";
    out << "data folder:    " << GetDataFolder() << "\n";

    // Drops the program name; without further arguments the list is empty and only the header
    // prints.
    const QStringList args = app.arguments().mid(1);
    for (const QString& arg : args) {
        // A relative argument resolves against the current directory.
        const QString folder = QDir(arg).absolutePath();
        out << "\n" << folder << "\n";
        // Tested first, so a folder that passes here is never listed as an application.
        if (HasIndexXml(folder)) {
            out << "  a single sequence\n";
        } else if (IsSubmissionFolder(folder)) {
            const QStringList seqs = ListSequenceFolders(folder);
            out << "  an application of " << seqs.size() << " sequence(s)\n";
            for (const QString& s : seqs)
                out << "    " << QDir(folder).relativeFilePath(s) << "\n";
        } else if (IsEctd4Folder(folder)) {
            out << "  an eCTD 4.0 submission (submissionunit.xml): eCTD 4.0 is not supported\n";
        } else {
            out << "  not an eCTD application or sequence\n";
        }
    }
    // Unrecognised folders do not change the exit code.
    return 0;
}
