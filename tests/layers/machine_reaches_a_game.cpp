// Must not compile: the state machine lies below the games.
#include "games/GameTable.h"
