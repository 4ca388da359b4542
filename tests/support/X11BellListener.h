#pragma once

#include <memory>
#include <vector>

typedef struct _GdkDisplay GdkDisplay;

namespace sorvane::test {

/// Hears the bells rung on an X11 display through a second connection to
/// its server, each with the X window it was rung on.
class X11BellListener {
public:
    /// Not listening (listening() false) on another backend or when the
    /// server lacks the keyboard extension.
    explicit X11BellListener(GdkDisplay* display);
    ~X11BellListener();
    X11BellListener(const X11BellListener&) = delete;
    X11BellListener& operator=(const X11BellListener&) = delete;

    bool listening() const;
    /// The windows of the bells heard since the last call, in order.
    std::vector<unsigned long> take();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace sorvane::test
