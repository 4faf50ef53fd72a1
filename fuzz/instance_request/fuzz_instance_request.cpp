#include "platform/instance_request.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qrion::InstanceRequest request = qrion::InstanceRequest::parse(bytes);
    // Only a link of ours comes out as a link.
    if (request.kind() == qrion::InstanceRequest::Kind::link
        && !request.link().startsWith(QLatin1String("qrion:"), Qt::CaseInsensitive))
        std::abort();
    // Whatever a later start sends for a link reads back as that link.
    const QString link = QString::fromUtf8(bytes);
    const QByteArray line = qrion::InstanceRequest::forLink(link);
    if (!line.isEmpty() && link.trimmed().startsWith(QLatin1String("qrion:"), Qt::CaseInsensitive)
        && qrion::InstanceRequest::parse(line + '\n').link() != link.trimmed())
        std::abort();
    return 0;
}
