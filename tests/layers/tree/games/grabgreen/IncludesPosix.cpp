// Must be refused: a game calls POSIX itself.
#include <unistd.h>
