// Must be refused: a game calls SDL itself.
#include <SDL2/SDL.h>
