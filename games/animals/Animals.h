// The game "Animals": not built yet; picking it shows its menu and Play starts a round without hooks.
#pragma once

struct Animals {
    static void initAnimals();
};
