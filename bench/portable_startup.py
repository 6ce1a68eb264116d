"""Start-up of the portable program against the normal (Qt shared) build.

    /usr/bin/python3 bench/portable_startup.py DYNAMIC_PACKED PORTABLE_PACKED [RUNS]

Both arguments are packed executables of the same package. Needs DISPLAY (an
Xvfb of its own, see bench/portable_startup.sh). Each run starts one program
and measures the time from the exec to its window being mapped (a MapNotify
on the root window, seen through libX11), then, one second later, the peak
resident memory so far (VmHWM), and ends the program. The two programs take
turns, the order switching every round, so both see the same machine; the
medians and their ratios are printed.
"""

import ctypes
import os
import select
import signal
import statistics
import subprocess
import sys
import time

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


def one_run(display, program, env):
    x11.XSync(display, 1)  # drop what earlier runs left
    start = time.monotonic()
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    event = XEvent()
    mapped = None
    deadline = start + 60
    fd = x11.XConnectionNumber(display)
    while mapped is None and time.monotonic() < deadline:
        if x11.XPending(display) == 0:
            if proc.poll() is not None:
                sys.exit(f"{program} ended before its window was mapped")
            select.select([fd], [], [], 0.05)
            continue
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type == MAP_NOTIFY:
            mapped = time.monotonic()
    if mapped is None:
        proc.kill()
        proc.wait()
        sys.exit(f"{program}: no window within 60 s")
    time.sleep(1)
    with open(f"/proc/{proc.pid}/status") as f:
        hwm = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
    proc.send_signal(signal.SIGTERM)
    proc.wait()
    return (mapped - start) * 1000, hwm


def main():
    dynamic, portable = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 11
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    x11.XSelectInput(display, x11.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    env = dict(os.environ)
    results = {dynamic: [], portable: []}
    for i in range(runs):
        order = (dynamic, portable) if i % 2 == 0 else (portable, dynamic)
        for program in order:
            results[program].append(one_run(display, program, env))
    med = {p: (statistics.median(r[0] for r in v), statistics.median(r[1] for r in v))
           for p, v in results.items()}
    print(f"{runs} runs each, interleaved; medians")
    print(f"  time to window  dynamic {med[dynamic][0]:7.1f} ms   portable {med[portable][0]:7.1f} ms"
          f"   ratio {med[portable][0] / med[dynamic][0]:.2f}")
    print(f"  peak RSS        dynamic {med[dynamic][1] / 1024:7.1f} MiB  portable "
          f"{med[portable][1] / 1024:7.1f} MiB  ratio {med[portable][1] / med[dynamic][1]:.2f}")


if __name__ == "__main__":
    main()
