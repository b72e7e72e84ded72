"""Fails, naming them, when any test of the build has no time limit: runs
`ctest --show-only=json-v1` on the build and reads each test's TIMEOUT.

    time_limits.py CTEST BUILD_DIRECTORY"""

import json
import subprocess
import sys


def main():
    ctest, build = sys.argv[1:3]
    listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build], capture_output=True, text=True,
                             timeout=50, check=True).stdout
    tests = json.loads(listing)["tests"]
    unlimited = [t["name"] for t in tests
                 if not any(p["name"] == "TIMEOUT" and float(p["value"]) > 0 for p in t.get("properties", []))]
    if len(tests) < 2:
        print(f"only {len(tests)} test(s) listed: the listing is not the build's")
        return 1
    if unlimited:
        print(f"{len(unlimited)} of {len(tests)} tests have no TIMEOUT:", *unlimited, sep="\n  ")
        return 1
    print(f"all {len(tests)} tests have a TIMEOUT")
    return 0


if __name__ == "__main__":
    sys.exit(main())
