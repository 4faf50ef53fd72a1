#include "net/loopback_guard.h"

#ifdef QRION_LOOPBACK_ONLY
#include <QHostAddress>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#endif

namespace qrion {

#ifdef QRION_LOOPBACK_ONLY
namespace {

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

void LoopbackGuard::check(const QString &host, quint16 port, const char *caller)
{
    if (isLoopback(host))
        return;
    // Straight to stderr and abort: the caller may swallow exceptions (a
    // probe counts any failure as "unreachable"), and a message handler of
    // the test could turn qFatal into something quieter.
    std::fprintf(stderr, "LoopbackGuard: %s connects to %s port %u; test builds reach only loopback (127.0.0.0/8)\n",
                 caller, host.toUtf8().constData(), unsigned(port));
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_print_stack_trace();
#endif
    std::fflush(stderr);
    std::abort();
}
#else
void LoopbackGuard::check(const QString &, quint16, const char *) {}
#endif

} // namespace qrion
