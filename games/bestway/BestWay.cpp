// Placeholder until the game is built: registers no hooks.
#include "games/bestway/BestWay.h"

void BestWay::initBestWay() {}
