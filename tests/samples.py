"""Kernels and device trees for the tests to hand in."""

import struct

from elf import Elf
from project import BUILT_IN_KERNEL


def built_in_kernel(filler=b""):
    """With the filler appended, and counted in the kernel's checksum of itself."""
    program = Elf.read(BUILT_IN_KERNEL)
    binary = bytearray(program.flat_binary() + filler)
    struct.pack_into("<I", binary, program["kernel_size"], len(binary))
    return bytes(binary)


def kernel_of_size(size):
    return built_in_kernel(bytes(size - len(built_in_kernel())))


def cells(*values):
    return struct.pack(f">{len(values)}I", *values)


def padded(data):
    return data + bytes(-len(data) % 4)


def device_tree(root, reservations=()):
    """In a node, bytes are a property and a dictionary is a child."""
    strings = bytearray()

    def flatten(name, node):
        body = cells(1) + padded(name.encode() + b"\0")
        for key, value in node.items():
            if isinstance(value, dict):
                body += flatten(key, value)
            else:
                body += cells(3, len(value), len(strings)) + padded(value)
                strings.extend(key.encode() + b"\0")
        return body + cells(2)

    structure = flatten("", root) + cells(9)
    reserved = b"".join(struct.pack(">QQ", *entry) for entry in [*reservations, (0, 0)])
    structure_at = 40 + len(reserved)
    strings_at = structure_at + len(structure)
    header = cells(0xd00dfeed, strings_at + len(strings), structure_at, strings_at, 40, 17, 16, 0,
                   len(strings), len(structure))
    return header + reserved + structure + strings


def tree_with_memory(base, size):
    return device_tree({"memory": {"device_type": b"memory\0", "reg": cells(base, size)}})
