/* Keeps Mesa's DRI drivers loaded to the end of a sanitizer run. The driver (llvmpipe's
 * swrast_dri.so under Xvfb) keeps a few blocks it allocates once in its own static data, and libGLX
 * unloads it when the display closes: LeakSanitizer's check at exit then finds blocks nothing points
 * to, allocated in a module it can no longer name, so no suppression can match them. Kept mapped, what
 * the driver holds stays reachable, and a leak of ours is still reported. The sanitizer build preloads
 * it (LD_PRELOAD) into the tests that draw with OpenGL and the programs they start. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stddef.h>
#include <string.h>

static int (*nextDlclose)(void*);

__attribute__((constructor)) static void findNextDlclose(void) {
    nextDlclose = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
}

static int isGraphicsDriver(void* handle) {
    static const char suffix[] = "_dri.so";
    struct link_map* map = NULL;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == NULL || map->l_name == NULL) return 0;
    const size_t length = strlen(map->l_name);
    return length >= sizeof suffix - 1 && strcmp(map->l_name + length - (sizeof suffix - 1), suffix) == 0;
}

int dlclose(void* handle) {
    if (handle != NULL && isGraphicsDriver(handle)) return 0;
    return nextDlclose(handle);
}
