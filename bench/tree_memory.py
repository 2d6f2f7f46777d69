#!/usr/bin/env python3
"""Peak memory of a command and every process it starts, taken together.

    python3 bench/tree_memory.py [--interval MS] -- COMMAND [ARG ...]

Runs COMMAND (no shell; its output goes to /dev/null) and, every --interval
milliseconds (default 10), reads /proc for the command and all its descendants
(lorvane-cli and its lorvane-reader helpers, say). Prints, in MiB:

  sum-rss   the largest sum of the processes' resident sets seen at one moment
            (shared library pages are counted once per process: an upper view)
  sum-pss   the same with proportional set sizes (shared pages split between
            the processes that map them: what the processes cost together)
  sum-hwm   the sum over every process seen of its own peak resident set
            (VmHWM, kept by the kernel): a bound that no sampling can miss,
            since the processes' peaks cannot add up to more
  max-single the largest peak of a single process (what /usr/bin/time -f %M gives)

A sample can miss a peak shorter than the interval; sum-hwm cannot.
"""
import argparse
import os
import resource
import subprocess
import sys
import time


def children_of():
    parent = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: the fields follow the last ')'.
        fields = stat[stat.rfind(b")") + 2:].split()
        parent[int(name)] = int(fields[1])
    return parent


def tree(root):
    parent = children_of()
    kids = {}
    for pid, ppid in parent.items():
        kids.setdefault(ppid, []).append(pid)
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(kids.get(pid, []))
    return out


def status_kb(pid, keys):
    values = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in keys:
                    values[key] = int(rest.split()[0])
    except OSError:
        pass
    return values


def pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--interval", type=float, default=10.0, help="milliseconds between samples")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")

    started = time.monotonic()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    hwm = {}  # pid -> its largest VmHWM seen
    sum_rss = sum_pss = 0
    while proc.poll() is None:
        rss = pss = 0
        for pid in tree(proc.pid):
            v = status_kb(pid, ("VmRSS", "VmHWM"))
            if not v:
                continue
            rss += v.get("VmRSS", 0)
            pss += pss_kb(pid)
            hwm[pid] = max(hwm.get(pid, 0), v.get("VmHWM", 0))
        sum_rss = max(sum_rss, rss)
        sum_pss = max(sum_pss, pss)
        time.sleep(args.interval / 1000.0)
    wall = time.monotonic() - started
    # The largest single process, as the kernel keeps it for reaped children (the
    # command's own helpers included, once it has reaped them).
    single = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    mib = lambda kb: kb / 1024.0
    print(f"exit {proc.returncode}, wall {wall:.2f} s, processes seen {len(hwm)}")
    print(f"sum-rss {mib(sum_rss):.1f} MiB  sum-pss {mib(sum_pss):.1f} MiB  "
          f"sum-hwm {mib(sum(hwm.values())):.1f} MiB  max-single {mib(single):.1f} MiB")
    return 0 if proc.returncode in (0, 1) else proc.returncode


if __name__ == "__main__":
    sys.exit(main())
