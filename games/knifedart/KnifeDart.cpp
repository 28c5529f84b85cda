// Placeholder until the game is built: registers no hooks.
#include "games/knifedart/KnifeDart.h"

void KnifeDart::initKnifeDart() {}
