"""Reads the accessibility tree of one process over AT-SPI, for tests.

Started by tests/support/atspi_probe.cpp with Debian's /usr/bin/python3 inside
the test's D-Bus session: python3 atspi_probe.py PID. Each line "tree" on stdin
is answered with the objects of that process's application that are showing,
in tree order, one per line, then a line "end":

    DEPTH \t ROLE \t NAME \t DESCRIPTION \t STATES \t LABELLED-BY \t VALUE

STATES lists "focused", "checked", "enabled" as far as they hold, separated by
commas; LABELLED-BY is the name of the labelling object; VALUE is
"current/minimum/maximum" for objects with a value. Texts are escaped (\\\\,
\\n, \\t). While the application is not registered yet the answer is just "end".
"""

import sys

import pyatspi

STATES = (
    (pyatspi.STATE_FOCUSED, "focused"),
    (pyatspi.STATE_CHECKED, "checked"),
    (pyatspi.STATE_ENABLED, "enabled"),
)


def escape(text):
    return (text or "").replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def labelled_by(obj):
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets():
            return relation.getTarget(0).name
    return ""


def value_of(obj):
    try:
        value = obj.queryValue()
    except NotImplementedError:
        return ""
    return "%g/%g/%g" % (value.currentValue, value.minimumValue, value.maximumValue)


def dump(obj, depth, out):
    states = obj.getState()
    if depth > 0 and not states.contains(pyatspi.STATE_SHOWING):
        return
    flags = ",".join(name for state, name in STATES if states.contains(state))
    fields = (str(depth), obj.getRoleName(), escape(obj.name), escape(obj.description), flags,
              escape(labelled_by(obj)), value_of(obj))
    out.append("\t".join(fields))
    for child in obj:
        if child is not None:
            dump(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    for command in sys.stdin:
        out = []
        if command.strip() == "tree":
            app = application(pid)
            if app is not None:
                app.clear_cache()  # states and texts change under us
                try:
                    for window in app:
                        if window is not None:
                            dump(window, 0, out)
                except Exception:  # the tree changed while it was read: ask again
                    out = []
        out.append("end")
        sys.stdout.write("\n".join(out) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
