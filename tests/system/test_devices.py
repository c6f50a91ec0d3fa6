"""Graphics, random numbers and the TPM, each with its emulated device."""

import contextlib
import re
import struct
import subprocess
import time

import pytest

from emulator import Board
from system.handoff import FRAMEBUFFER, SEED, TPM_LOG, Handoff, start_uefi

EFI_RUNTIME_SERVICES_DATA, EFI_ACPI_RECLAIM_MEMORY = 6, 9
EV_SEPARATOR = 4


def screen_size(board):
    """What the emulated display really shows."""
    picture = board.folder / "screen.ppm"
    board.control("screendump", filename=str(picture))
    return tuple(map(int, picture.read_bytes().split(maxsplit=3)[1:3]))


@pytest.mark.parametrize("request_text, size", [
    ("1024x768-bgr", (1024, 768)), ("mode=0", (640, 480)), ("auto", (1024, 768)), ("list", (800, 600))])
def test_the_record_describes_the_mode_that_was_set(image, kernel, request_text, size):
    with Board() as board:
        board.add("-device", "ramfb")
        board.start_edk2(image.flat_binary(), f"video=efifb:{request_text}")
        if request_text == "list":
            board.expect("Available graphics modes are 0-2\n")
            board.expect("Mode   1 * : Resolution 800x600-bgr\n")
            board.expect("Press any key to continue (or wait 10 seconds)\n")
            asked = time.monotonic()
            board.type(" ")
            board.expect("Using DTB")
            assert time.monotonic() - asked < 9, "the key, not the timer, ends the wait"

        found = Handoff(board, kernel)
        width, height = size
        record = found.tables[FRAMEBUFFER]
        assert found.unpack("<15xB2xHHH4xI4xH8B4xH2xII2x", record) == (
            0x70, width, height, 32, 4 * width * height, 4 * width, 8, 16, 8, 8, 8, 0, 8, 24, 1, 1, 0)
        assert found.memory_types(record, 64) == {EFI_RUNTIME_SERVICES_DATA}
        assert found.unpack("<I", record + 0x18) != (0,)
        assert screen_size(board) == size
        assert not any("ERROR" in message for message in found.messages)


@pytest.mark.parametrize("firmware", ["EDK2", "U-Boot"])
def test_each_boot_has_a_seed_of_its_own_that_is_never_shown(image, kernel, firmware):
    seeds = set()
    for _ in range(2):
        with Board() as board:
            board.add("-device", "virtio-rng-pci")
            start_uefi(board, firmware, image.flat_binary(), "efi=debug")
            found = Handoff(board, kernel)
            length, seed = found.unpack("<I32s", found.tables[SEED])
            assert length == 32 and len(set(seed)) > 16
            assert found.memory_types(found.tables[SEED], 36) == {EFI_ACPI_RECLAIM_MEMORY}
            shown = re.sub(r"\s|0x", "", board.console.lower())
            assert seed[:4].hex() not in shown and seed[3::-1].hex() not in shown
            seeds.add(seed)
    assert len(seeds) == 2


@contextlib.contextmanager
def tpm_on(board):
    socket = board.folder / "tpm"
    with subprocess.Popen(["swtpm", "socket", "--tpm2", "--terminate", "--tpmstate", f"dir={board.folder}",
                           "--ctrl", f"type=unixio,path={socket}"]) as tpm:
        try:
            deadline = time.monotonic() + 30
            while not socket.exists() and time.monotonic() < deadline:
                time.sleep(0.05)
            board.add("-chardev", f"socket,id=link,path={socket}", "-tpmdev",
                      "emulator,id=tpm,chardev=link", "-device", "tpm-tis-device,tpmdev=tpm")
            yield
        finally:
            tpm.kill()


def event_types(log):
    """Parses a crypto-agile log, which must end with the end of an entry."""
    first_size, signature, algorithms = struct.unpack_from("<28xI16s8xI", log)
    assert signature == b"Spec ID Event03\0"
    digest_sizes = dict(struct.iter_unpack("<HH", log[0x3c:0x3c + 4 * algorithms]))
    types, position = [], 32 + first_size
    while position < len(log):
        event_type, digests = struct.unpack_from("<4xII", log, position)
        position += 12
        for _ in range(digests):
            position += 2 + digest_sizes[struct.unpack_from("<H", log, position)[0]]
        position += 4 + struct.unpack_from("<I", log, position)[0]
        types.append(event_type)
    assert position == len(log)
    return types


@pytest.mark.parametrize("firmware", ["EDK2", "U-Boot"])
def test_the_event_log_is_copied_to_its_exact_end(image, kernel, firmware):
    with Board() as board, tpm_on(board):
        start_uefi(board, firmware, image.flat_binary(), "quiet")
        found = Handoff(board, kernel)
        record = found.tables[TPM_LOG]
        length, _, log_format = found.unpack("<IIB", record)
        assert log_format == 2
        assert found.memory_types(record, 12 + length) == {EFI_ACPI_RECLAIM_MEMORY}
        # Both firmwares close their measurements with a separator in each of PCRs 0 to 7.
        assert event_types(found.read(record + 9, length)).count(EV_SEPARATOR) == 8
