// Placeholder until the game is built: registers no hooks.
#include "games/masterjuggler/MasterJuggler.h"

void MasterJuggler::initMasterJuggler() {}
