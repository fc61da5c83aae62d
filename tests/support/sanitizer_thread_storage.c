// Exits with threads alive that each hold a thread-local block of a dlopen'ed library, so the leak
// check at exit must walk them. Passes when the process exits 0.
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void (*touchProbe)(int);
static pthread_barrier_t allTouched;

static void *holdBlock(void *value)
{
    touchProbe((int)(long)value);
    pthread_barrier_wait(&allTouched);
    for (;;)
        pause();
    return NULL;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s LIBRARY THREADS\n", argv[0]);
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    touchProbe = (void (*)(int))dlsym(library, "touchProbe");
    const int threads = atoi(argv[2]);
    if (!touchProbe || threads < 1)
        return 2;
    pthread_barrier_init(&allTouched, NULL, (unsigned)threads + 1);
    for (long i = 0; i < threads; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, NULL, holdBlock, (void *)i) != 0)
            return 2;
    }
    pthread_barrier_wait(&allTouched);
    return 0;
}
