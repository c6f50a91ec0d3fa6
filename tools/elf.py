"""As much of 32-bit little-endian ARM ELF as the build and the tests read."""

import collections
import functools
import struct

from project import Failure

MAGIC = b"\x7fELF"
CLASS_32_LITTLE_ENDIAN = b"\x01\x01"
ET_EXEC, ET_DYN = 2, 3
EM_ARM = 40
PT_LOAD = 1
SHT_SYMTAB, SHT_NOBITS, SHT_REL = 2, 8, 9
SHF_ALLOC = 2

Header = collections.namedtuple(
    "Header", "type machine version entry phoff shoff flags ehsize phentsize phnum shentsize shnum")
Segment = collections.namedtuple("Segment", "type offset vaddr paddr filesz memsz")
Section = collections.namedtuple("Section", "name type flags addr offset size link info")
Symbol = collections.namedtuple("Symbol", "name value size")
Relocation = collections.namedtuple("Relocation", "address type symbol")
Piece = collections.namedtuple("Piece", "load_address run_address contents")


class Elf:
    def __init__(self, data, name):
        self.data = data
        self.name = name
        self.header = header = Header(*self._unpack("<HHIIIIIHHHHH", 16))
        if data[4:6] != CLASS_32_LITTLE_ENDIAN or header.machine != EM_ARM:
            raise Failure(f"{name} is an ELF file, but not for 32-bit little-endian ARM")
        if header.type not in (ET_EXEC, ET_DYN):
            raise Failure(f"{name} is an ELF file, but not a linked program")

        segments = (Segment(*self._unpack("<6I", header.phoff + index * header.phentsize))
                    for index in range(header.phnum))
        self.segments = [each for each in segments if each.type == PT_LOAD and each.memsz]
        self.sections = [Section(*self._unpack("<8I", header.shoff + index * header.shentsize))
                         for index in range(header.shnum)]

    @classmethod
    def read(cls, path):
        return cls(path.read_bytes(), path)

    def _bytes(self, offset, size):
        if offset + size > len(self.data):
            raise Failure(f"{self.name} is an ELF file that is cut short")
        return self.data[offset:offset + size]

    def _unpack(self, layout, offset):
        return struct.unpack(layout, self._bytes(offset, struct.calcsize(layout)))

    def _rows(self, section, layout):
        return struct.iter_unpack(layout, self._bytes(section.offset, section.size))

    @functools.cached_property
    def pieces(self):
        """What is stored in memory, lowest first. Sections leave out the ELF headers, which the
        first segment often holds; a file without sections has only its segments to go by."""
        stored = [(section.offset, section.size) for section in self.sections
                  if section.flags & SHF_ALLOC and section.type != SHT_NOBITS]
        if not self.sections:
            stored = [(segment.offset, segment.filesz) for segment in self.segments]
        return sorted(Piece(segment.paddr + offset - segment.offset,
                            segment.vaddr + offset - segment.offset, self._bytes(offset, size))
                      for offset, size in stored for segment in self.segments
                      if size and segment.offset <= offset < segment.offset + segment.filesz)

    def flat_binary(self):
        """Memory from the lowest stored byte to the highest, with zeros in the gaps."""
        binary = bytearray()
        for piece in self.pieces:
            offset = piece.load_address - self.pieces[0].load_address
            binary += bytes(max(0, offset - len(binary)))
            binary[offset:offset + len(piece.contents)] = piece.contents
        return bytes(binary)

    def memory_size(self):
        """The flat binary and the zero-initialised data behind it."""
        end = max(segment.paddr + segment.memsz for segment in self.segments)
        return end - self.pieces[0].load_address

    @functools.cached_property
    def symbol_table(self):
        table = next(section for section in self.sections if section.type == SHT_SYMTAB)
        names = self.sections[table.link].offset
        return [Symbol(self.data[names + name:self.data.index(0, names + name)].decode(), *rest)
                for name, *rest in self._rows(table, "<III4x")]

    @functools.cached_property
    def symbols(self):
        return {symbol.name: symbol for symbol in self.symbol_table}

    def __getitem__(self, name):
        return self.symbols[name].value

    def relocations(self):
        """Those of the stored sections; the file must have been linked with --emit-relocs."""
        return [Relocation(address, info & 0xff, self.symbol_table[info >> 8])
                for section in self.sections
                if section.type == SHT_REL and self.sections[section.info].flags & SHF_ALLOC
                for address, info in self._rows(section, "<II")]
