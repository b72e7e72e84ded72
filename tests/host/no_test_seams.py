#!/usr/bin/env python3
"""The deliverables hold nothing that only tests need: no symbol that the
tests' machine defines beyond what the window's machine also defines (the
display, the clock, the interrupt table, the heap), and none of the named
seams of the tests (the input script, the driver's state, the call record,
the planned heap failures)."""
import argparse
import re
import subprocess
import sys

NAMED_SEAMS = [
    "input_push_hold", "input_reset", "keyboard_reset", "keyboard_count_for_tests",
    "mouse_driver_set", "mouse_driver_reset", "mouse_driver_x", "mouse_driver_y", "mouse_driver_buttons",
    "mouse_driver_visibility", "mouse_driver_shape", "mouse_driver_hot_x", "mouse_driver_hot_y",
    "mouse_driver_log", "mouse_driver_log_clear", "mouse_driver_services",
    "heap_fail_after", "heap_allocation_count", "heap_give_back_everything", "heap_blocks_in_use",
    "machine_reset", "last_dialog", "test_port",
]


def defined(files):
    names = set()
    for path in files:
        out = subprocess.run(["nm", "--defined-only", "--extern-only", "-C", path], check=True,
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split(" ", 2)
            # Strong definitions only: weak ones are inline code and template
            # instances that any program may hold.
            if len(parts) == 3 and parts[1] in "TDBR":
                # The address sanitizer's one-definition markers name the variable.
                names.add(parts[2].removeprefix("__odr_asan."))
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tests-machine", nargs="+", required=True, help="objects and libraries only tests link")
    parser.add_argument("--window-machine", nargs="+", required=True, help="objects of the deliverables' machine")
    parser.add_argument("--interface", required=True, help="the display's header: what every machine defines")
    parser.add_argument("--program", action="append", required=True)
    args = parser.parse_args()
    with open(args.interface, encoding="utf-8") as header:
        interface = set(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", header.read()))
    only_tests = {n for n in defined(args.tests_machine) - defined(args.window_machine)
                  if n.split("(")[0] not in interface}
    if not only_tests:
        print("FAIL: found no symbol of the tests' machine at all")
        return 1
    failures = 0
    for program in args.program:
        shipped = defined([program])
        leaked = sorted(only_tests & shipped)
        named = sorted(n for n in shipped for seam in NAMED_SEAMS if n.startswith(seam + "(") or n == seam)
        for name in leaked + [n for n in named if n not in leaked]:
            print(f"FAIL: {program} holds the test-only {name}")
            failures += 1
        print(f"{program}: {len(shipped)} symbols, none of the {len(only_tests)} that only tests have"
              if not leaked and not named else f"{program}: {len(leaked) + len(named)} test-only symbols")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
