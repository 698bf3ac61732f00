// The review client's readers: any bytes as each service document, and as
// each answer the facade converts without a service (user names).
#include "fuzz_common.h"

#include "review/ovrixinterface.h"
#include "review/servicexml.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::InitProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TAnnotatedObject object;
    object.FromXML(text);
    (void)object.EqualTo(&object);
    (void)object.ToXML();
    TUser user;
    user.FromXML(text);
    TTask task;
    task.FromXML(text);
    (void)task.ToXML();
    TReviewStatus status;
    status.FromXML(text);
    (void)status.ToXML();
    TNote note;
    note.FromXML(text);
    (void)note.ToXML();
    TMyReviewStatus entry;
    entry.FromXML(text);
    (void)entry.ToXML();
    TContentFile file;
    file.FromXML(text);
    (void)WrapCData(text);
    (void)UnescapeXmlEntities(text);
    TOvrixInterface facade;
    try {
        (void)facade.GetCommonUserNames(text);
    } catch (const EReviewServiceError&) {
    }
    return 0;
}
