"""The UEFI path under EDK2 and under U-Boot."""

import pytest

from emulator import RAM_BASE, U_BOOT, Board
from system.handoff import (CPU_STATE, FRAMEBUFFER, MODES, NO_MACHINE, RESERVATION_LIST, SEED, TPM_LOG,
                            Handoff, start_uefi)

EFI_LOADER_DATA = 2
EFI_MEMORY_RUNTIME = 1 << 63


def runtime_regions(found):
    regions = [region for region in found.memory_map() if region.attribute & EFI_MEMORY_RUNTIME]
    assert regions
    return regions


@pytest.mark.parametrize("firmware, mode", [("EDK2", "SVC"), ("U-Boot", "SVC"), ("U-Boot", "HYP")])
def test_what_the_kernel_finds(image, kernel, firmware, mode):
    with Board(hyp=mode == "HYP") as board:
        start_uefi(board, firmware, image.flat_binary(), "root=/dev/a rw")
        found = Handoff(board, kernel, mode)
        assert [message for message in found.messages if not message.startswith("Free memory")] == [
            f"Entering in {mode} mode with MMU enabled", "Booting Tevra Kernel...",
            "Using DTB from configuration table", "Exiting boot services..."]
        assert found.entered["r1"] == NO_MACHINE
        assert found.chosen["bootargs"] == "root=/dev/a rw"
        assert found.read(found.chosen["tevra,uefi-system-table"], 8) == b"IBI SYST"
        assert found.chosen["tevra,uefi-mmap-desc-ver"] == 1
        assert "tevra,initrd-start" not in found.chosen

        assert found.entered["address"] % 0x200000 == 0x8000
        assert found.memory_types(found.entered["address"] - 0x5000, 32 << 20) == {EFI_LOADER_DATA}
        assert found.memory_types(found.entered["r2"], 2 << 20) == {EFI_LOADER_DATA}

        next_free = 0x20000000
        for region in runtime_regions(found):
            assert next_free <= region.virtual < next_free + 0x200000
            assert region.virtual % 0x10000 == region.start % 0x10000
            next_free = region.virtual + region.pages * 4096
        [table_array] = found.unpack("<I", found.chosen["tevra,uefi-system-table"] + 0x44)
        assert 0x20000000 <= table_array < next_free, "the firmware has taken the virtual map"

        entry_cpsr, entry_control, exit_cpsr, exit_control = found.unpack("<4I", found.tables[CPU_STATE])
        assert entry_cpsr & 0x1f == exit_cpsr & 0x1f == MODES[mode]
        assert entry_control & 1 == exit_control & 1 == 1
        assert found.read(found.tables[RESERVATION_LIST], 16) == bytes(16)
        assert not {FRAMEBUFFER, SEED, TPM_LOG} & found.tables.keys()


def test_u_boot_starts_it_as_the_disks_default_application(image, kernel):
    with Board() as board:
        board.add_disk({"EFI/BOOT/BOOTARM.EFI": image.flat_binary()})
        board.start("-bios", U_BOOT)
        assert "bootargs" not in Handoff(board, kernel).chosen


@pytest.mark.parametrize("firmware", ["EDK2", "U-Boot"])
def test_quiet_and_novamap(image, kernel, firmware):
    with Board() as board:
        start_uefi(board, firmware, image.flat_binary(), "quiet efi=novamap")
        found = Handoff(board, kernel)
        assert found.messages == ["Entering in SVC mode with MMU enabled"]
        assert all(region.virtual == region.start for region in runtime_regions(found))
        assert found.unpack("<I", found.chosen["tevra,uefi-system-table"] + 0x44)[0] >= RAM_BASE


def test_debug_tells_where_the_kernel_goes(image, kernel):
    with Board() as board:
        board.start_edk2(image.flat_binary(), "efi=debug")
        found = Handoff(board, kernel)
        address = found.entered["address"]
        assert f"DEBUG: image addr == {address:#x}, reserve_addr == {address - 0x5000:#x}" in found.messages


@pytest.mark.parametrize("options, bus_master", [("", "on"), ("efi=disable_early_pci_dma", "off")])
def test_bridges_stop_mastering_on_request(image, kernel, options, bus_master):
    with Board() as board:
        board.add("-device", "pci-bridge,id=b,chassis_nr=1", "-device", "virtio-rng-pci,bus=b,addr=1")
        board.start_edk2(image.flat_binary(), options)
        assert Handoff(board, kernel).line("bridge")["bus_master"] == bus_master
