"""EDK2 with Secure Boot really on, under keys that exist only while these tests run."""

import shutil
import struct
import subprocess

import pytest

from emulator import BOOTZ, EDK2_VARIABLES, Board
from make_image import Kernel, link
from project import TARGET_BUILD
from system.handoff import Handoff


@pytest.fixture(scope="module")
def keys(tmp_path_factory):
    folder = tmp_path_factory.mktemp("keys")
    run(folder, "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=test -keyout key -out certificate")
    yield folder
    shutil.rmtree(folder)


def run(folder, command):
    subprocess.run(command.split(), cwd=folder, check=True, capture_output=True)


@pytest.fixture(scope="module")
def variables(keys):
    run(keys, "cert-to-efi-sig-list certificate list")
    updates = b""
    for name in ("db", "KEK", "PK"):
        run(keys, f"sign-efi-sig-list -k key -c certificate {name} list update")
        update = (keys / "update").read_bytes()
        updates += struct.pack("<I", len(update)) + update

    enrol_keys = TARGET_BUILD / "tests" / "target" / "libenrol_keys.a"
    application = link(Kernel(b""), updates,
                       extra_arguments=["-uuefi_boot_entry", "-ustart_from_uefi", enrol_keys])
    store = shutil.copy(EDK2_VARIABLES, keys)
    with Board() as board:
        board.start_edk2(application.flat_binary(), variables=store)
        board.expect("enrolled db: status 0\nenrolled KEK: status 0\nenrolled PK: status 0\n")
    return store


@pytest.fixture(scope="module")
def signed(keys, image):
    (keys / "unsigned").write_bytes(image.flat_binary())
    run(keys, "sbsign --key key --cert certificate --output signed unsigned")
    return (keys / "signed").read_bytes()


def test_the_signed_image_boots_and_refuses_tree_files(signed, variables, kernel):
    with Board() as board:
        board.start_edk2(signed, "dtb=board.dtb", variables)
        assert Handoff(board, kernel).messages[2:5] == [
            "UEFI Secure Boot is enabled.", "ERROR: Ignoring DTB from command line.",
            "Using DTB from configuration table"]


def test_the_firmware_refuses_the_unsigned_image(image, variables):
    with Board() as board:
        board.add_disk({"EFI/BOOT/BOOTARM.EFI": image.flat_binary()})
        board.start_edk2(variables=variables)
        board.expect("Access Denied")
        assert "EFI stub" not in board.console


def test_the_signed_image_still_boots_from_a_boot_loader(signed, kernel):
    with Board() as board:
        board.start_u_boot(signed, BOOTZ)
        Handoff(board, kernel)
