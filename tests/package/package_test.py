#!/usr/bin/env python3
"""The Debian package, built from this build folder, unpacked into a scratch root.

usage: package_test.py CPACK CPACK_CONFIG VERSION APP_ID ARTIFACT_DIR

Packs with CPack (what the `package` target runs) into a folder of its own, checks the
package's fields and files, runs the installed program's options, validates the desktop
entry and the metainfo, and asks lintian for errors. The package is unpacked rather than
installed with dpkg: the test must not change the machine it runs on, nor wait for
another apt or dpkg that holds the package database.
"""
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

CPACK, CPACK_CONFIG, VERSION, APP_ID = sys.argv[1:5]
ARTIFACTS = Path(sys.argv[5])
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
FILES = {
    "usr/bin/larkspan",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    "usr/share/man/man1/larkspan.1.gz",
    "usr/share/doc/larkspan/copyright",
    "usr/share/doc/larkspan/changelog.gz",
    *(f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES),
}

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)


def run(*args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, timeout=300, **kw)


def must(*args, **kw):
    done = run(*args, **kw)
    if done.returncode != 0:
        print(f"FAIL: {' '.join(map(str, args))} ended with {done.returncode}:\n{done.stdout}{done.stderr}",
              file=sys.stderr)
        sys.exit(1)
    return done


def installed_packages():
    """The installed packages' versions, and the names they provide."""
    out = must("dpkg-query", "-W", "-f=${db:Status-Abbrev}\t${Package}\t${Version}\t${Provides}\n").stdout
    versions, provided = {}, set()
    for line in out.splitlines():
        status, name, version, provides = line.split("\t")
        if status.startswith("ii"):
            versions[name] = version
            provided.update(p.split()[0] for p in provides.split(",") if p.strip())
    return versions, provided


def satisfied(alternative, versions, provided):
    """One alternative of a Depends clause, such as "libc6 (>= 2.34)"."""
    m = re.fullmatch(r"([a-z0-9.+-]+)(?::any)?(?:\s*\((<<|<=|=|>=|>>)\s*([^)]+)\))?", alternative.strip())
    if not m:
        return False
    name, relation, wanted = m.groups()
    if relation is None:
        return name in versions or name in provided
    return name in versions and run("dpkg", "--compare-versions", versions[name], relation, wanted).returncode == 0


def png_size(path):
    head = path.read_bytes()[:24]
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def check_fields(deb):
    fields = {f: must("dpkg-deb", "-f", deb, f).stdout.strip() for f in ("Package", "Version", "Depends")}
    check(fields["Package"] == "larkspan", f"the package is named {fields['Package']!r}")
    check(fields["Version"] == VERSION, f"the package's version is {fields['Version']!r}, not {VERSION!r}")
    depends = [c.strip() for c in fields["Depends"].split(",") if c.strip()]
    # Computed from the program's libraries by dpkg-shlibdeps: the toolkit and the web
    # engine are among them, each with a version, and this machine (which runs the
    # program) has every one of them.
    for library in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "libc6"):
        check(any(re.match(re.escape(library) + r" \(>= ", c) for c in depends),
              f"no versioned dependency on {library}: {fields['Depends']}")
    versions, provided = installed_packages()
    for clause in depends:
        check(any(satisfied(a, versions, provided) for a in clause.split("|")),
              f"the dependency {clause!r} is not met on this machine")


def check_files(root):
    found = {str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir()}
    check(found == FILES, f"unexpected files: {sorted(found - FILES)}; missing: {sorted(FILES - found)}")
    program = root / "usr/bin/larkspan"
    check(stat.S_IMODE(program.stat().st_mode) == 0o755, "the program is not mode 755")
    for n in ICON_SIZES:
        picture = root / f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png"
        if picture.exists():
            check(png_size(picture) == (n, n), f"the {n}x{n} icon is {png_size(picture)}")
    entry = (root / f"usr/share/applications/{APP_ID}.desktop").read_text()
    # The menu starts the program by its name from PATH; its windows are grouped under
    # the class the program gives them (tests/linux checks the windows' WM_CLASS).
    # Its actions open the window and quit, where there is no tray to do it.
    for line in ("Exec=larkspan", f"Icon={APP_ID}", "StartupWMClass=Larkspan", "Actions=open;quit;",
                 "Exec=larkspan --quit"):
        check(f"\n{line}\n" in entry, f"the desktop entry has no {line!r} line")


def check_program(root):
    program = root / "usr/bin/larkspan"
    # No display: a program that tried to start would fail (status 1) instead of answering.
    env = {"PATH": os.environ["PATH"], "HOME": str(root / "home")}
    cases = [
        (["--version"], 0, f"larkspan {VERSION}\n", ""),
        (["--help"], 0, "Usage: larkspan [--help | --version | --quit]\n", ""),
        (["--quit"], 1, "", "larkspan: Larkspan is not running\n"),
        (["--bogus"], 2, "", "larkspan: unknown option '--bogus' (try 'larkspan --help')\n"),
    ]
    for args, status, out_start, err in cases:
        done = run(program, *args, env=env)
        check(done.returncode == status, f"larkspan {args[0]} ended with {done.returncode}: {done.stderr!r}")
        check(done.stdout.startswith(out_start) and bool(out_start) == bool(done.stdout),
              f"larkspan {args[0]} wrote {done.stdout!r}")
        check(done.stderr == err, f"larkspan {args[0]} wrote {done.stderr!r} on standard error")
    check(not (root / "home").exists(), "an option's answer touched the home folder")


def check_validators(root, deb):
    desktop = run("desktop-file-validate", root / f"usr/share/applications/{APP_ID}.desktop")
    check(desktop.returncode == 0 and not desktop.stdout.strip(),
          f"desktop-file-validate: {desktop.stdout}{desktop.stderr}")
    # --no-net: the validator would otherwise try to reach the home page.
    metainfo = run("appstreamcli", "validate", "--no-net", root / f"usr/share/metainfo/{APP_ID}.metainfo.xml")
    check(metainfo.returncode == 0, f"appstreamcli validate: {metainfo.stdout}{metainfo.stderr}")
    lintian = run("lintian", "--allow-root", "--no-cfg", deb)
    report = lintian.stdout + lintian.stderr
    (ARTIFACTS / "lintian.txt").write_text(report)
    print(report, end="")
    errors = [line for line in report.splitlines() if line.startswith("E:")]
    check(not errors, "lintian reports errors:\n" + "\n".join(errors))


def main():
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="larkspan-package-") as scratch:
        scratch = Path(scratch)
        must(CPACK, "--config", CPACK_CONFIG, "-B", scratch / "out")
        debs = list((scratch / "out").glob("larkspan_*.deb"))
        if len(debs) != 1:
            print(f"FAIL: cpack made {debs}", file=sys.stderr)
            return 1
        deb = debs[0]
        shutil.copy(deb, ARTIFACTS)
        root = scratch / "root"
        must("dpkg-deb", "-x", deb, root)
        check_fields(deb)
        check_files(root)
        check_program(root)
        check_validators(root, deb)
    if failures:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
