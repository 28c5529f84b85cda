// The game "MasterJuggler": not built yet; picking it shows its menu and Play starts a round without hooks.
#pragma once

struct MasterJuggler {
    static void initMasterJuggler();
};
