/*
 * Turns bursts of signals into one repaint call, using idle_ both as the queued callback and as
 * the pending flag.
 */
#include "workspace/ui/content/IdleRepaint.h"

namespace sorvane::workspace::ui {

IdleRepaint::~IdleRepaint()
{
    // The slots capture this, so they must go before the object does.
    for (auto& connection : connections_) connection.disconnect();
    idle_.disconnect();
}

void IdleRepaint::follow(sigc::signal<void()>& signal)
{
    connections_.push_back(signal.connect([this] { schedule(); }));
}

void IdleRepaint::schedule()
{
    if (idle_.connected()) return;
    idle_ = Glib::signal_idle().connect([this] {
        repaint_();
        return false;
    });
}

void IdleRepaint::flush()
{
    if (!idle_.connected()) return;
    idle_.disconnect();
    repaint_();
}

}  // namespace sorvane::workspace::ui
