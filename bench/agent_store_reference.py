"""The peer of the agent store bench: the saved-run listing's reads, filter and sort in python3.

Usage: agent_store_reference.py RUNS_ROOT REPOSITORY RUNS; prints the median in ms and the count kept.
"""
import json
import os
import statistics
import sys
import time

DEFINITION = "corvane_repository_analyst_v001"


def clean(path):
    path = path.strip()
    return os.path.normpath(path) if path else ""


def text(obj, key):
    value = obj.get(key) if isinstance(obj, dict) else None
    return value if isinstance(value, str) else ""


def listing(root, repo, limit):
    repo = clean(repo)
    kept = []
    for entry in os.scandir(root):
        if entry.is_symlink() or not entry.is_dir():
            continue
        try:
            with open(os.path.join(entry.path, "result.json"), "rb") as f:
                result = json.loads(f.read())
        except (OSError, ValueError):
            continue
        if not isinstance(result, dict) or not result:
            continue
        run = result.get("run") if isinstance(result.get("run"), dict) else {}
        run_repo = clean(text(run, "repo_path")) or clean(text(result.get("thread"), "repo_path"))
        definition = result.get("definition") if isinstance(result.get("definition"), dict) else {}
        definition_id = definition["id"] if isinstance(definition.get("id"), str) else DEFINITION
        if run_repo != repo or definition_id != DEFINITION:
            continue
        kept.append((text(run, "started_at_utc"), entry.path, result))
    kept.sort(key=lambda k: (k[0], k[1]), reverse=True)
    kept = kept[:limit]
    kept.reverse()
    return kept


def main():
    root, repo, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    count = len(listing(root, repo, 12))
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        listing(root, repo, 12)
        times.append((time.perf_counter() - start) * 1000)
    print("%.1f %d" % (statistics.median(times), count))


if __name__ == "__main__":
    main()
