// Must pass: the engine is the one layer that includes the platform.
#include <SDL2/SDL.h>
#include <unistd.h>

#include "engine/types.h"
