// Placeholder until the game is built: registers no hooks.
#include "games/grabgreen/GrabGreen.h"

void GrabGreen::initGrabGreen() {}
