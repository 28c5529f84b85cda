// Must be refused: one game reaching into the state of another.
#include "games/finddiffsq/FindDiffSq.h"
