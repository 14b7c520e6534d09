// Preloaded into a program under test: fsync of a file whose name ends as VTR_SLOW_FSYNC_SUFFIX says takes
// VTR_SLOW_FSYNC_MS milliseconds longer, as on a slow disk or a network home. Signals do not shorten it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int NamedSlow(int fd) {
    const char* suffix = getenv("VTR_SLOW_FSYNC_SUFFIX");
    if (!suffix || !*suffix) return 0;
    char link[64], name[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, name, sizeof name - 1);
    if (length <= 0) return 0;
    name[length] = '\0';
    const size_t size = strlen(suffix);
    return (size_t)length >= size && strcmp(name + length - size, suffix) == 0;
}

static void Delay(void) {
    const char* text = getenv("VTR_SLOW_FSYNC_MS");
    const long ms = text ? atol(text) : 0;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0) {
    }
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    if (NamedSlow(fd)) Delay();
    return real(fd);
}
