// Placeholder until the game is built: registers no hooks.
#include "games/bwreflex/BWReflex.h"

void BWReflex::initBWReflex() {}
