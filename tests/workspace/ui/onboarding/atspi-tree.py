#!/usr/bin/python3
"""Prints the accessibility tree of the application named argv[1] as the
AT-SPI registry exposes it on the session's accessibility bus: one line per
node, "depth<TAB>role<TAB>name"."""
import sys
import time

import pyatspi


def walk(node, depth):
    print(f"{depth}\t{node.getRoleName()}\t{node.name or ''}")
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1)


def main():
    wanted = sys.argv[1]
    # The application registers a moment after its first window maps.
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == wanted:
                walk(app, 0)
                return 0
        time.sleep(0.1)
    print(f"no application named {wanted}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
