// review-test-service: serves a sample application on 127.0.0.1 with the test
// review service beside it, prints the handshake link and logs each request
// of the review service, for runs by hand.
//
//   review-test-service [--port N] [--user NAME] [--privileges NOTE,TASK,STATUS] [--seed FILE] [--no-soap]
//                       SAMPLE_FOLDER
//
// --port N listens on port N of 127.0.0.1 (0, the default, picks a free one).
//
// --user "" hands the viewer an empty user name (the service keeps its user "tester").
// While it runs, GET <portal>/review-control?refuse-writes=N refuses the next N
// writes, and ?user=NAME&privileges=NOTE,TASK,STATUS changes a user's rights
// (a logged-in viewer keeps the rights it read, the service checks the new ones);
// ?seed=FILE adds a seed file's users and records; ?answering-ms answers the
// service's time spent answering so far, in milliseconds.
// GET <portal>/portal-control?document-status=N answers every document request
// with status N and no body (200: an empty answer; 0: the documents again).
// ?down=review or ?down=portal takes the review service or the portal away (their
// connections are closed unanswered) and ?up=review or ?up=portal brings it back.

#include "reviewservice.h"
#include "sampleportal.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <mutex>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: review-test-service [--port N] [--user NAME] [--privileges NOTE,TASK,STATUS] "
                         "[--seed FILE] [--no-soap] SAMPLE_FOLDER\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString folder, user = "tester", seed;
    QStringList privileges = {"2", "2", "2"};
    bool soap = true;
    quint16 port = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == "--port" && i + 1 < args.size()) {
            bool ok = false;
            const uint n = value.toUInt(&ok);
            if (!ok || n > 65535)
                return Usage();
            port = quint16(n);
            ++i;
        } else if (a == "--user" && i + 1 < args.size()) {
            // an empty name: the viewer starts with nobody logged in
            user = value;
            ++i;
        } else if (a == "--privileges" && value.split(',').size() == 3) {
            privileges = value.split(',');
            ++i;
        } else if (a == "--seed" && !value.isEmpty()) {
            seed = value;
            ++i;
        } else if (a == "--no-soap") {
            soap = false;
        } else if (!a.startsWith('-') && folder.isEmpty()) {
            folder = a;
        } else {
            return Usage();
        }
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return Usage();

    TTestReviewService service;
    service.SoapEnabled = soap;
    TReviewUser u;
    u.userName = user.isEmpty() ? QStringLiteral("tester") : user;
    u.password = "review-test-password";
    u.firstName = u.userName;
    u.reviewNote = privileges[0];
    u.createTask = privileges[1];
    u.reviewStatus = privileges[2];
    service.AddUser(u);
    if (!seed.isEmpty()) {
        QString error;
        if (!service.LoadSeed(seed, &error)) {
            std::fprintf(stderr, "review-test-service: the seed file cannot be read: %s\n", qPrintable(error));
            return 1;
        }
    }
    static std::mutex printing;
    service.OnLog = [](const QString& line) {
        std::lock_guard<std::mutex> lock(printing);
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    TSamplePortal portal(QFileInfo(folder).absoluteFilePath(), QFileInfo(folder).fileName().toUpper(), false, {}, {},
                         &service, port);
    if (port != 0 && portal.Port() != port) {
        std::fprintf(stderr, "review-test-service: port %u is not free\n", unsigned(port));
        return 1;
    }
    portal.CurrentUser = user;
    std::printf("%s\n", qPrintable(portal.HandshakeLink()));
    std::printf("control: %s\n", qPrintable(portal.Url("/review-control")));
    std::printf("documents: %s\n", qPrintable(portal.Url("/portal-control?document-status=0")));
    std::printf("port: %u\n", unsigned(portal.Port()));
    std::fflush(stdout);
    return app.exec();
}
