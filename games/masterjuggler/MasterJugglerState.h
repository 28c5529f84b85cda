// The state of "Vevido Dezored", every field once with its first value: a fresh one is a new game's.
#pragma once

#include <array>

#include "games/masterjuggler/MasterJuggler.h"
#include "state/Basic.h"

struct MasterJugglerState {
    float BASEH = 0, BARY = 0, GHEIGHTF = 0;  // from the screen size, set at each entry
    float gheightf = 0;
    Clip MJthrowSnd, MJbumpSnd, MJbump2Snd, MJlostSnd, MJtadaSnd, MJwinSnd, MJrufLoopSnd, MJrufEndSnd;
    // The game's display objects: instances of its own (MasterJuggler.cpp), made again on every entry.
    std::array<GO*, MasterJuggler::MAXBALLS> ball{};
    GO *bar = nullptr, *barup = nullptr, *mjbase = nullptr;
    int nb = 0;  // balls thrown in this level
    int bl = 0;  // balls lost in this level
    int mj = 0;  // bounce unit of the level
    int soundWinTime = 0;
    float frmball = 0;
    int ballImg = 0, mjbarImg = 0, mjbarupImg = 0;
    int firstTime = 1;
};
