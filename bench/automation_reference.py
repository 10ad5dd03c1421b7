"""The peer of the automation bench: the same listing, sorting and JSON reads in plain python3.

Usage: automation_reference.py RUNS_ROOT DEFINITIONS_ROOT RUNS; prints three medians in ms.
"""
import fnmatch
import json
import os
import statistics
import sys
import time

ACTIVE = {"pending", "running", "cancelling"}
PATTERNS = ["*.automation.json", "*.automation.flow", "automation.flow", "automation.json"]


def summaries(root, limit):
    names = sorted((e.name for e in os.scandir(root) if e.is_dir() and not e.name.startswith(".")), reverse=True)
    result = []
    for name in names:
        summary = {"run_id": name, "status": "incomplete"}
        try:
            with open(os.path.join(root, name, "manifest.json"), encoding="utf-8") as f:
                manifest = json.load(f)
            if isinstance(manifest, dict):
                summary = manifest
        except (OSError, ValueError):
            pass
        summary["cancel_requested"] = summary.get("cancel_requested") is True or os.path.exists(
            os.path.join(root, name, "cancel.request"))
        result.append(summary)
        if 0 < limit <= len(result):
            break
    return result


def discover(root):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for name in files:
            if not name.startswith(".") and any(fnmatch.fnmatch(name.lower(), p) for p in PATTERNS):
                found.append(os.path.join(folder, name))
    found.sort()
    definitions = []
    for path in found:
        with open(path, encoding="utf-8") as f:
            definitions.append(json.load(f))
    return definitions


def median_ms(runs, work):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main():
    runs_root, definitions_root, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    listed = median_ms(runs, lambda: summaries(runs_root, 100))
    active = median_ms(runs, lambda: [s for s in summaries(runs_root, -1) if str(s.get("status", "")).strip().lower() in ACTIVE])
    discovered = median_ms(runs, lambda: discover(definitions_root))
    print(f"{listed:.3f} {active:.3f} {discovered:.3f}")


main()
