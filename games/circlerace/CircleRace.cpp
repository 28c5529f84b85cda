// Placeholder until the game is built: registers no hooks.
#include "games/circlerace/CircleRace.h"

void CircleRace::initCircleRace() {}
