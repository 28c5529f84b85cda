// The game "GrabGreen": not built yet; picking it shows its menu and Play starts a round without hooks.
#pragma once

struct GrabGreen {
    static void initGrabGreen();
};
