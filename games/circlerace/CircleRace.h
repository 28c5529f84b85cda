// The game "CircleRace": not built yet; picking it shows its menu and Play starts a round without hooks.
#pragma once

struct CircleRace {
    static void initCircleRace();
};
