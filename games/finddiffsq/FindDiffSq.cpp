// Placeholder until the game is built: registers no hooks.
#include "games/finddiffsq/FindDiffSq.h"

void FindDiffSq::initFindDiffSq() {}
