/* Flips a name in a folder between two links, from the Unix side, until
 * killed: each turn makes the next link under a name of its own and renames
 * it onto the flipped one, so the name is always there, leading alternately
 * to one target and the other.
 *
 *   flip FOLDER NAME TARGET-A TARGET-B [PAUSE-A PAUSE-B]
 *
 * PAUSE-A, PAUSE-B: microseconds each link stays (default 0).
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 5 && argc != 7) {
        fprintf(stderr, "usage: flip FOLDER NAME TARGET-A TARGET-B [PAUSE-A PAUSE-B]\n");
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        perror(argv[1]);
        return 1;
    }
    useconds_t pause[2] = {0, 0};
    if (argc == 7) {
        pause[0] = (useconds_t)strtoul(argv[5], NULL, 10);
        pause[1] = (useconds_t)strtoul(argv[6], NULL, 10);
    }
    char next[4096];
    snprintf(next, sizeof next, ".%s.next", argv[2]);
    for (unsigned long i = 0;; ++i) {
        unlink(next);
        if (symlink(argv[3 + i % 2], next) != 0 || rename(next, argv[2]) != 0) {
            perror(argv[2]);
            return 1;
        }
        if (pause[i % 2] > 0) usleep(pause[i % 2]);
    }
}
