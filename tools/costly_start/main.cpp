// Fronts a program so that every start of it costs what starting a Go
// program costs (the real core: about 8 ms of CPU here, more on Windows),
// then runs it in its own place with the same arguments. The stand-in core
// is a small Qt program whose start is cheap, so a client that started a
// process every second would look cheaper behind it than it is.
//
//   QRION_COSTLY_TARGET   the program to run (required)
//   QRION_COSTLY_CPU_MS   CPU to burn first, in milliseconds (default 10)
//
// Put it (or a link to it) where the client looks for the program, under
// the program's name.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

int main(int, char **argv)
{
    const char *target = std::getenv("QRION_COSTLY_TARGET");
    if (!target || !*target) {
        std::fprintf(stderr, "qrion_costly_start: QRION_COSTLY_TARGET is not set\n");
        return 127;
    }
    const char *budget = std::getenv("QRION_COSTLY_CPU_MS");
    const double limit = budget ? std::atof(budget) : 10.0;
    volatile unsigned long spin = 0;
    while (cpuMilliseconds() < limit)
        for (int i = 0; i < 10000; ++i)
            spin = spin + 1;
    argv[0] = const_cast<char *>(target);
    execv(target, argv);
    std::fprintf(stderr, "qrion_costly_start: cannot run %s: %s\n", target, std::strerror(errno));
    return 127;
}
