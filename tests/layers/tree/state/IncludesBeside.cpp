// Must be refused: a header found beside the file, past the layers' views.
#include "Game.h"
