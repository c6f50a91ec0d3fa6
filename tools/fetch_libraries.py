"""Fetches, verifies and unpacks libfdt and XZ Embedded, from Debian source packages."""

import argparse
import dataclasses
import hashlib
import pathlib
import shutil
import subprocess
import tarfile
import tempfile

from project import LIBRARY_DIR, Failure, run_tool

DEBIAN_RELEASE = "bookworm"


@dataclasses.dataclass
class Library:
    name: str
    source_package: str
    tarball: str
    sha256: str
    folders: tuple

    @property
    def stamp(self):
        return LIBRARY_DIR / self.name / f"{self.sha256}.verified"


LIBRARIES = [
    Library("libfdt", "arm-trusted-firmware", "arm-trusted-firmware_2.8.0+dfsg.orig.tar.xz",
            "a4ecc35e0b893fe8682c075fc1bdb858de87e4cb18fbed9a1597e2c9f6d320de",
            ("lib/libfdt", "include/lib/libfdt")),
    Library("xz", "busybox", "busybox_1.35.0.orig.tar.bz2",
            "faeeb244c35a348a334f4a59e44626ee870fb07b6884d68c10ae8bc19f83a694",
            ("archival/libarchive/unxz",)),
]


def apt_get(*arguments, cwd=None):
    try:
        return subprocess.run(["apt-get", *arguments], cwd=cwd, check=True, text=True,
                              capture_output=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        reason = (getattr(error, "stderr", "") or str(error)).strip().splitlines()[-1]
        names = " and ".join(library.tarball for library in LIBRARIES)
        raise Failure(f"cannot fetch the libraries ({reason}); "
                      f"TARBALLS=folder names a folder that holds {names}") from None


def download(libraries, folder):
    """Uses the machine's own Debian mirror, with an apt state that lives in `folder` alone."""
    targets = apt_get("indextargets", "--no-release-info",
                      "--format", "$(REPO_URI) $(RELEASE) $(COMPONENT)")
    mirrors = {line for line in targets.splitlines() if line.endswith(f" {DEBIAN_RELEASE} main")}
    (folder / "sources.list").write_text("".join(f"deb-src {line}\n" for line in sorted(mirrors)))
    for name in ("sources.list.d", "lists/partial", "cache/archives/partial"):
        (folder / name).mkdir(parents=True)

    private = [f"-oDir::Etc::SourceList={folder}/sources.list",
               f"-oDir::Etc::SourceParts={folder}/sources.list.d",
               f"-oDir::State::Lists={folder}/lists", f"-oDir::Cache={folder}/cache"]
    apt_get(*private, "update")
    apt_get(*private, "source", "--download-only", "--only-source",
            *(library.source_package for library in libraries), cwd=folder)


def verify(library, folder):
    path = folder / library.tarball
    try:
        digest = hashlib.sha256(path.read_bytes()).hexdigest()
    except OSError as error:
        raise Failure(f"cannot read {path}: {error.strerror}") from None
    if digest != library.sha256:
        raise Failure(f"{path} has the wrong SHA-256: {digest}, not {library.sha256}")


def unpack(library, folder):
    destination = library.stamp.parent
    shutil.rmtree(destination, ignore_errors=True)
    destination.mkdir(parents=True)
    with tarfile.open(folder / library.tarball) as archive:
        for member in archive:
            path = pathlib.PurePosixPath(member.name)
            if "/".join(path.parts[1:-1]) in library.folders and path.suffix in (".c", ".h"):
                (destination / path.name).write_bytes(archive.extractfile(member).read())
    library.stamp.touch()


def install(libraries, folder):
    for library in libraries:
        verify(library, folder)
        if not library.stamp.exists():
            unpack(library, folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tarballs", type=pathlib.Path, help="a folder with copies of your own")
    tarballs = parser.parse_args().tarballs

    if tarballs:
        install(LIBRARIES, tarballs)
    elif missing := [library for library in LIBRARIES if not library.stamp.exists()]:
        print("Fetching", " and ".join(library.name for library in missing), flush=True)
        with tempfile.TemporaryDirectory() as folder:
            download(missing, pathlib.Path(folder))
            install(missing, pathlib.Path(folder))


if __name__ == "__main__":
    run_tool(main)
