/* hung: a program whose window never pumps its messages. It makes a
   top-level window, says "ready" and then sleeps (SECONDS, default 60)
   without ever reading its queue, as a hung program does. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? atoi(argv[1]) : 60;
    HWND window = CreateWindowExA(0, "STATIC", "hung", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100, NULL, NULL,
                                  GetModuleHandleA(NULL), NULL);
    if (window == NULL) return 1;
    printf("ready\n");
    fflush(stdout);
    Sleep((DWORD)seconds * 1000);
    return 0;
}
