// Tasks resumed once per frame on the main thread, after the app's frame.
#pragma once

#include <functional>

namespace engine {

// step() is called once per frame until it returns true (done).
void startTask(std::function<bool()> step);
void runTasks();  // frame driver: one step of every task
int pendingTasks();

}  // namespace engine
