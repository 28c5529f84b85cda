// The game "BWReflex": not built yet; picking it shows its menu and Play starts a round without hooks.
#pragma once

struct BWReflex {
    static void initBWReflex();
};
