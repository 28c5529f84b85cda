// Placeholder until the game is built: registers no hooks.
#include "games/stack2d/Stack2D.h"

void Stack2D::initStack2D() {}
