// Per-frame tasks on the main thread.
#include "engine/async.h"

#include <vector>

namespace engine {

namespace {
std::vector<std::function<bool()>> g_tasks;
}

void startTask(std::function<bool()> step) {
    if (step) g_tasks.push_back(std::move(step));
}

void runTasks() {
    // Tasks started during this pass wait for the next frame; steps may start new tasks.
    std::vector<std::function<bool()>> current;
    current.swap(g_tasks);
    std::vector<std::function<bool()>> keep;
    for (auto& t : current)
        if (!t()) keep.push_back(std::move(t));
    keep.insert(keep.end(), std::make_move_iterator(g_tasks.begin()), std::make_move_iterator(g_tasks.end()));
    g_tasks.swap(keep);
}

int pendingTasks() {
    return static_cast<int>(g_tasks.size());
}

}  // namespace engine
