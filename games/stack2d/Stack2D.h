// The game "Stack2D": not built yet; picking it shows its menu and Play starts a round without hooks.
#pragma once

struct Stack2D {
    static void initStack2D();
};
