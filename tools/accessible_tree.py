#!/usr/bin/python3
# Prints the accessible tree of the running Quillmere window as a screen reader
# gets it through AT-SPI: role, name, description, and the value of range
# controls, one object a line, indented by depth. Used by tools/accessible-tree.sh.
import sys
import time

import pyatspi


def find_application(name, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name.lower() == name.lower():
                return app
        time.sleep(0.3)
    return None


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None


def show(node, depth, out):
    line = "  " * depth + f"[{node.getRoleName()}] \"{node.name}\""
    if node.description:
        line += f" description=\"{node.description}\""
    value = value_of(node)
    if value is not None:
        line += f" value={value:g}"
    out.append(line)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            show(child, depth + 1, out)


def main():
    app = find_application(sys.argv[1] if len(sys.argv) > 1 else "quillmere", 20)
    if app is None:
        print("accessible_tree: the program did not show up on the accessibility bus", file=sys.stderr)
        return 1
    out = []
    show(app, 0, out)
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
