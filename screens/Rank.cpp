// Ranking screen; comes with the record client.
#include "screens/Rank.h"

void Rank::presRank() {}
void Rank::rPress(int32_t, int32_t) {}
int32_t Rank::selectRank() {
    return 0;
}
void Rank::setRank(int32_t) {}
void Rank::finishRank() {}
