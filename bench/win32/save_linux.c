/* save_linux MODULE FOLDER: the Linux module's ModulSaveChanges on FOLDER,
   as a host calls it: dlopen, ModulCreate (the folder list starts at the
   current directory), ModulSaveChanges timed alone, ModulFree. Prints
   "save SECONDS CPU RESULT" (wall time, and the process's processor time). */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "module/quarnet_module.h"

static double Now(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    void* module;
    QuarnetModulCreateProc create;
    QuarnetModulSaveChangesProc save;
    QuarnetModulFreeProc release;
    double start, end, cpu;
    int result;
    if (argc != 3) {
        fprintf(stderr, "usage: save_linux MODULE FOLDER\n");
        return 2;
    }
    module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL || chdir(argv[2]) != 0) {
        fprintf(stderr, "save_linux: %s\n", module == NULL ? dlerror() : argv[2]);
        return 1;
    }
    *(void**)&create = dlsym(module, "ModulCreate");
    *(void**)&save = dlsym(module, "ModulSaveChanges");
    *(void**)&release = dlsym(module, "ModulFree");
    if (create == NULL || save == NULL || release == NULL) return 1;
    create(100, 120, 400, 500, QUARNET_OS_WINXP, QUARNET_LANGUAGE_ENGLISH, "Galerie", "", 0x1000, 1);
    cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
    start = Now(CLOCK_MONOTONIC);
    result = save();
    end = Now(CLOCK_MONOTONIC);
    cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    release();
    printf("save %.3f %.3f %d\n", end - start, cpu, result);
    dlclose(module);
    return result == 1 ? 0 : 1;
}
