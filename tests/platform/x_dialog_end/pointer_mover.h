// A thread that moves the X pointer to and fro between two points of the screen on a connection of its
// own, reading the dialogs' corner of the screen back after each move (which keeps the server busy), until the object goes.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace x_dialog_end {

struct ScreenPoint {
    int x, y;
};

class PointerMover {
public:
    PointerMover(const std::string& display, ScreenPoint a, ScreenPoint b);
    ~PointerMover();
    PointerMover(const PointerMover&) = delete;
    PointerMover& operator=(const PointerMover&) = delete;

private:
    void Run(const std::string& display, ScreenPoint a, ScreenPoint b);
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace x_dialog_end
