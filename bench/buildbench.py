#!/usr/bin/env python3
"""Speed of `wrenpack build` on one thread and on every core, beside gzip -6
and zstd -19 -T0 on the same product, in one run.

    buildbench.py --wrenpack PATH --stub EXE --work DIR [--mb N] [--small N] [--jobs N] [--repeat N]

Two products are made in DIR (once; they are kept for later runs):

- "large": N MB (default 200), four fifths random bytes in 40 MB files that
  do not compress, one fifth text files from /usr/share (sorted path order,
  each at most 1 MiB);
- "small": N small text files (default 10,000, each at most 16 KiB) from
  /usr/share and /usr/include, in folders of 500.

Each product is built with --jobs 1 and with --jobs N (default: one per
core); the two setup files must be identical (their SHA-256 is printed). The
product's files, as one tar file in the page cache, are then compressed
with gzip -6 and zstd -19 -T0. Times are wall-clock seconds, best of the
repetitions (zstd -19: one run), with that run's CPU seconds and peak memory
(RSS) beside them.
"""
import argparse
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time

TEXT_EXTENSIONS = (".txt", ".xml", ".html", ".pm", ".py", ".js", ".css", ".h", ".md", ".json")


def textfiles(limit):
    """Text files under /usr/share, then /usr/include, in sorted path order,
    each at most limit bytes."""
    for folder, dirs, files in (w for top in ("/usr/share", "/usr/include") for w in os.walk(top)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if not name.endswith(TEXT_EXTENSIONS) or os.path.islink(path):
                continue
            try:
                size = os.path.getsize(path)
            except OSError:
                continue
            if 0 < size <= limit:
                yield path


def copytext(target, limit, total=None, count=None, perfolder=None):
    """Copies text files of at most limit bytes into target until total bytes
    or count files are there; perfolder: that many files per sub-folder."""
    copied, size = 0, 0
    for path in textfiles(limit):
        if (total is not None and size >= total) or (count is not None and copied >= count):
            break
        folder = target if perfolder is None else os.path.join(target, "d%03d" % (copied // perfolder))
        os.makedirs(folder, exist_ok=True)
        try:
            shutil.copyfile(path, os.path.join(folder, "t%06d%s" % (copied, os.path.splitext(path)[1])))
        except OSError:
            continue
        copied += 1
        size += os.path.getsize(path)


def makelarge(root, megabytes):
    randombytes = megabytes * 4 // 5 * 1000000
    rng = random.Random(15)
    os.makedirs(os.path.join(root, "media"))
    part = 40 * 1000000
    for i in range((randombytes + part - 1) // part):
        with open(os.path.join(root, "media", "m%02d.bin" % i), "wb") as f:
            f.write(rng.randbytes(min(part, randombytes - i * part)))
    copytext(os.path.join(root, "text"), 1 << 20, total=megabytes * 1000000 - randombytes)


def makesmall(root, files):
    copytext(root, 16 << 10, count=files, perfolder=500)


def productsize(root):
    files, size = 0, 0
    for folder, _, names in os.walk(root):
        for name in names:
            files += 1
            size += os.path.getsize(os.path.join(folder, name))
    return files, size


def run(command, output):
    """Runs command with stdout to output; returns (wall s, cpu s, peak RSS MiB).
    GNU time measures it: a child of this script would count the script's
    memory in its peak."""
    with tempfile.NamedTemporaryFile("r") as measured, open(output, "wb") as out:
        env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
        timed = ["/usr/bin/time", "-f", "%e %U %S %M", "-o", measured.name] + command
        start = time.perf_counter()
        code = subprocess.run(timed, stdout=out, env=env).returncode
        wall = time.perf_counter() - start
        if code != 0:
            sys.exit("failed (%d): %s" % (code, " ".join(command)))
        _, user, system, peak = measured.read().split()[-4:]
    return wall, float(user) + float(system), int(peak) / 1024.0


def best(command, output, repeat):
    runs = [run(command, output) for _ in range(repeat)]
    return min(runs, key=lambda r: r[0])


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def measure(name, product, args, work):
    files, size = productsize(product)
    description = os.path.join(work, name + ".toml")
    with open(description, "w") as f:
        f.write('stub = "%s"\n[product]\nexename = "Main.exe"\nproductname = "Bench %s"\n'
                'startmenufolder = "\\\\Bench"\ndefaultfolder = "\\\\Bench"\n'
                '[[product.files]]\nsource = "%s"\n' % (os.path.abspath(args.stub), name, os.path.abspath(product)))
    tar = os.path.join(work, name + ".tar")
    if not os.path.exists(tar):
        with tarfile.open(tar, "w", format=tarfile.GNU_FORMAT) as t:
            t.add(product, arcname=name)
    # Read everything once, so that every command finds it in the page cache.
    for path in [tar] + [os.path.join(d, n) for d, _, ns in os.walk(product) for n in ns]:
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass

    print("\n%s: %d files, %.1f MB" % (name, files, size / 1e6), flush=True)
    # The two builds take turns, so that a burst of other work on the machine
    # falls on both alike; each keeps its fastest run.
    outputs = {jobs: os.path.join(work, "%s-j%d.exe" % (name, jobs)) for jobs in (1, args.jobs)}
    builds = {jobs: [] for jobs in outputs}
    for _ in range(args.repeat):
        for jobs, setup in outputs.items():
            builds[jobs].append(run([args.wrenpack, "build", description, "-o", setup, "--jobs", str(jobs)], os.devnull))
    rows = [("wrenpack build --jobs %d" % jobs, min(builds[jobs]), os.path.getsize(outputs[jobs])) for jobs in outputs]
    # zstd -19 takes minutes on a large product: one run.
    for label, command, suffix, repeat in (("gzip -6", ["gzip", "-6", "-c", tar], ".gz", args.repeat),
                                           ("zstd -19 -T0", ["zstd", "-19", "-T0", "-q", "-c", tar], ".zst", 1)):
        output = tar + suffix
        r = best(command, output, repeat)
        rows.append((label, r, os.path.getsize(output)))
        os.remove(output)

    one, many = sha256(outputs[1]), sha256(outputs[args.jobs])
    print("  SHA-256 --jobs 1:  %s\n  SHA-256 --jobs %d:  %s  (%s)"
          % (one, args.jobs, many, "identical" if one == many else "DIFFERENT"))
    print("  %-26s %8s %8s %8s %9s %12s %7s" % ("", "wall s", "cpu s", "MB/s", "RSS MiB", "output", "ratio"))
    for label, (wall, cpu, rss), out in rows:
        print("  %-26s %8.2f %8.2f %8.1f %9.1f %12d %7.3f"
              % (label, wall, cpu, size / 1e6 / wall, rss, out, out / size))
    single, multi = rows[0][1][0], rows[1][1][0]
    print("  speed-up of --jobs %d over --jobs 1: %.2f (wall time; CPU time %.2f against %.2f)"
          % (args.jobs, single / multi, rows[0][1][1], rows[1][1][1]))
    print("  wrenpack's output holds the stub (%d bytes) and a directory entry of 6,232 bytes a file (%d bytes)"
          % (os.path.getsize(args.stub), 6232 * files))
    print("  wrenpack --jobs %d against gzip -6: %.2f times its speed; against zstd -19 -T0: %.2f"
          % (args.jobs, rows[2][1][0] / multi, rows[3][1][0] / multi))
    for setup in outputs.values():
        os.remove(setup)
    return one == many


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--wrenpack", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--mb", type=int, default=200)
    parser.add_argument("--small", type=int, default=10000)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    print("machine: %s, %d cores (%s); load average %.1f"
          % (os.uname().machine, os.cpu_count() or 1, cpumodel(), os.getloadavg()[0]))
    print("gzip:", firstline(["gzip", "--version"]), "| zstd:", firstline(["zstd", "--version"]))
    identical = True
    for name, make, amount in (("large", makelarge, args.mb), ("small", makesmall, args.small)):
        product = os.path.join(args.work, "%s-%d" % (name, amount))
        if not os.path.isdir(product):
            print("making the %s product in %s" % (name, product), flush=True)
            make(product + ".part", amount)
            with open(os.path.join(product + ".part", "Main.exe"), "wb") as f:   # the program it names
                f.write(random.Random(1).randbytes(100000))
            os.rename(product + ".part", product)
        identical = measure("%s-%d" % (name, amount), product, args, args.work) and identical
    print("\nload average after the run: %.1f" % os.getloadavg()[0])
    return 0 if identical else 1


def cpumodel():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def firstline(command):
    return subprocess.run(command, capture_output=True, text=True).stdout.splitlines()[0]


if __name__ == "__main__":
    sys.exit(main())
