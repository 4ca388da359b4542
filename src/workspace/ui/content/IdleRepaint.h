#pragma once

#include <glibmm/main.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <functional>
#include <vector>

namespace sorvane::workspace::ui {

/// Collects change signals and runs one repaint at the next idle, however
/// many of them fired. Disconnects everything when destroyed. Main thread.
class IdleRepaint {
public:
    explicit IdleRepaint(std::function<void()> repaint) : repaint_(std::move(repaint)) {}
    ~IdleRepaint();
    IdleRepaint(const IdleRepaint&) = delete;
    IdleRepaint& operator=(const IdleRepaint&) = delete;

    /// Schedules a repaint whenever `signal` fires.
    void follow(sigc::signal<void()>& signal);
    /// Schedules one repaint, unless one is pending.
    void schedule();
    /// Runs a pending repaint now (tests and first layout).
    void flush();
    bool pending() const { return idle_.connected(); }

private:
    std::function<void()> repaint_;
    std::vector<sigc::connection> connections_;
    sigc::connection idle_;
};

}  // namespace sorvane::workspace::ui
