"""The image file as its two kinds of reader see it, and the rules that the link enforces."""

import lzma
import re
import struct

import pefile
import pytest

from make_image import LINKER_SCRIPT, Kernel, compress, link
from project import ROOT, Failure


def test_the_boot_header_leads_to_the_size_table_and_the_payload(image, kernel):
    binary = image.flat_binary()
    assert struct.unpack_from("<9I", binary) == (*[0xe2255a4d] * 2, *[0xe1a00000] * 6, 0xea0003f6)
    *header, table, pe_header = struct.unpack_from("<7I", binary, 0x24)
    assert (*header, pe_header) == (0x016f2818, 0, len(binary), 0x04030201, 0x45454545, 0x40)
    assert binary[0x138:0x1000] == struct.pack("<2I", 0xe320f000, 0xe320f000) + bytes(0xec0)

    trailer = image["inflated_size_trailer"]
    assert table % 4 == 0
    assert struct.unpack_from("<I4s5I", binary, table) == (6, b"KVSZ", trailer, 0, 0x8000, 0x10000, 0)
    assert binary[trailer:image["data_start"]].rstrip(b"\0") == struct.pack("<I", len(kernel)).rstrip(b"\0")

    stream = binary[image["payload_start"]:trailer]
    assert lzma.decompress(stream) == kernel
    assert stream[6:8] == b"\x00\x01", "the check is CRC32"
    assert stream[13:19] == b"\x01\x07\x00\x21\x01\x1a", "no sizes; ARM filter; LZMA2 with 32 MiB"


def test_pointer_table_names_its_ten_objects(image):
    binary = image.flat_binary()
    bss = len(binary)
    assert struct.unpack_from("<10I", binary, image["data_start"]) == (
        image["inflated_size_trailer"] + 4, bss + 0x414, image["payload_start"], bss + 0x410,
        bss + 0x10, bss, image["halt_with_message"], bss + 8, bss + 12, bss + 4)


def test_the_boot_code_keeps_to_its_budget(image):
    assert image["payload_start"] <= 50_176


def test_an_independent_reader_accepts_the_pe_headers(image):
    binary = image.flat_binary()
    pe = pefile.PE(data=binary)

    def set_fields(record):
        fields = {key: value["Value"] for key, value in record.dump_dict().items() if key != "Structure"}
        return {key: value for key, value in fields.items() if value}

    data = len(binary) - 0x200
    data_size = 0x11800  # The stored part, image_bss, the stack and the arena, rounded up.
    assert data % 0x1000 == 0 and image["arena"] + 0x10000 <= data + data_size
    assert set_fields(pe.FILE_HEADER) == {
        "Machine": 0x1c2, "NumberOfSections": 2, "SizeOfOptionalHeader": 0x90, "Characteristics": 0x306,
        "TimeDateStamp": "0x0        [Thu Jan  1 00:00:00 1970 UTC]"}
    assert set_fields(pe.OPTIONAL_HEADER) == {
        "Magic": 0x10b, "MajorLinkerVersion": 2, "MinorLinkerVersion": 0x14,
        "SizeOfCode": data - 0x1000, "SizeOfInitializedData": data_size,
        "AddressOfEntryPoint": image["uefi_boot_entry"], "BaseOfCode": 0x1000, "BaseOfData": data,
        "SectionAlignment": 0x1000, "FileAlignment": 0x200, "MajorImageVersion": 1,
        "SizeOfImage": data + data_size, "SizeOfHeaders": 0x1000, "Subsystem": 10,
        "NumberOfRvaAndSizes": 6}
    assert not any(entry.VirtualAddress or entry.Size for entry in pe.OPTIONAL_HEADER.DATA_DIRECTORY)
    assert [(each.Name, each.VirtualAddress, each.Misc_VirtualSize, each.PointerToRawData,
             each.SizeOfRawData, each.Characteristics) for each in pe.sections] == [
        (b".text\0\0\0", 0x1000, data - 0x1000, 0x1000, data - 0x1000, 0x60000020),
        (b".data\0\0\0", data, data_size, data, 0x200, 0xc0000040)]


def refusal(**changes):
    with pytest.raises(Failure) as failure:
        link(Kernel(b"kernel"), compress(b"kernel"), **changes)
    return str(failure.value)


@pytest.mark.parametrize("flag, code, message", [
    ("-fpic", 'const char* added[] = {"a", "b"};', "absolute address of .* in added"),
    ("-fno-pic", 'int value; extern "C" int* added() { return &value; }', "absolute address of .* in added"),
    ("-fpic", "volatile int value; int added = value;", "static constructor"),
    ("-fpic", 'inline int value; extern "C" int* added() { return &value; }', "global offset table"),
])
def test_the_link_refuses_code_that_would_need_relocating(tmp_path, flag, code, message):
    source = tmp_path / "added.cpp"
    source.write_text(code)
    assert re.search(message, refusal(extra_arguments=[source, flag, "-fvisibility=hidden", "-uadded"]))


@pytest.mark.parametrize("name, old, new, message", [
    ("handoff.S", ".balign VECTOR_ALIGN", ".balign VECTOR_ALIGN\nnop", "handoff_hyp_vectors is off"),
    ("hyp_stub.S", ".balign VECTOR_ALIGN", ".balign VECTOR_ALIGN\nnop", "hyp_service_vectors is off"),
    ("cache_enable.S", ".global mmu_enable_switch", ".global mmu_enable_switch\nnop", "mmu_enable_switch is off"),
    ("cache_clean.S", "routine cache_v6_clean", ".space 0x140\nroutine cache_v6_clean", "RELOCATION_GAP"),
])
def test_the_link_refuses_start_up_code_that_has_slipped(tmp_path, name, old, new, message):
    source = tmp_path / name
    source.write_text((ROOT / "start" / name).read_text().replace(old, new))
    assert message in refusal(extra_arguments=[source])


@pytest.mark.parametrize("first, second", [
    ("sequence", "cache_enable"), ("cache_enable", "cache_table"), ("cache_table", "cache_disable"),
    ("cache_clean", "handoff"), ("handoff", "uefi_reentry")])
def test_the_link_refuses_start_up_code_out_of_order(tmp_path, first, second):
    swapped = {first: second, second: first}
    script = tmp_path / "image.ld"
    script.write_text(re.sub(r"(?<=\.start\.)\w+", lambda name: swapped.get(name[0], name[0]),
                             LINKER_SCRIPT.read_text()))
    assert "start-up code out of order" in refusal(script=script)
