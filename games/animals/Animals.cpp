// Placeholder until the game is built: registers no hooks.
#include "games/animals/Animals.h"

void Animals::initAnimals() {}
