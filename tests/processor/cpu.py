"""The image's assembled code on a processor whose system registers the test scripts.

Unicorn executes the ordinary instructions. CP15 accesses, the processor mode and the HYP
instructions are modelled here, so that any core can be played and every operation is seen.
"""

import struct

import unicorn
from unicorn import arm_const

USER, SVC, SYSTEM, HYP = 0x10, 0x13, 0x1f, 0x1a
MODE_MASK, FLAGS = 0x1f, 0xf0000000
WORD = 0xffffffff
CP15BEN = 0x20

ARMV4_CORE = arm_const.UC_CPU_ARM_SA1100
ARMV7_CORE = arm_const.UC_CPU_ARM_CORTEX_A15
ARMV7_MIDR = 0x410fc075

RETURN_ADDRESS = 0x3ff00000
STACK_TOP = 0x3fe00000
STAND_IN_MARK = 0xe7f000f0  # A permanently undefined instruction, with a number in bits 19:8.
INSTRUCTION_LIMIT = 20_000_000

REGISTERS = {f"r{number}": getattr(arm_const, f"UC_ARM_REG_R{number}") for number in range(13)}
REGISTERS |= {"sp": arm_const.UC_ARM_REG_SP, "lr": arm_const.UC_ARM_REG_LR,
              "pc": arm_const.UC_ARM_REG_PC}
REGISTER_NAMES = list(REGISTERS)

# By opc1, CRn, CRm and opc2. The protection unit's registers go by these numbers alone.
CP15_NAMES = {
    "0,0,0,0": "MIDR", "0,0,0,1": "CTR", "0,0,0,5": "MPIDR", "0,0,1,1": "ID_PFR1",
    "0,0,1,4": "ID_MMFR0", "0,0,1,5": "ID_MMFR1", "0,1,0,0": "SCTLR", "0,2,0,0": "TTBR0",
    "0,2,0,2": "TTBCR", "0,3,0,0": "DACR", "0,7,14,1": "clean line", "0,7,14,2": "clean entry",
    "4,0,0,0": "VPIDR", "4,0,0,5": "VMPIDR", "4,1,0,0": "HSCTLR", "4,1,1,0": "HCR",
    "4,1,1,1": "HDCR", "4,1,1,2": "HCPTR", "4,1,1,3": "HSTR", "4,12,0,0": "HVBAR",
    "4,12,9,5": "ICC_HSRE", "4,12,11,0": "ICH_HCR",
}
CP15_OPERATIONS = {
    "0,7,0,0": "flush", "0,7,5,0": "drop I", "0,7,5,4": "cp15 isb", "0,7,5,6": "drop branches",
    "0,7,6,0": "drop D", "0,7,7,0": "drop I and D", "0,7,10,4": "drain", "0,7,14,0": "clean D",
    "0,7,14,3": "test and clean", "0,7,15,0": "clean unified", "0,8,7,0": "drop TLB",
}


def condition_holds(condition, cpsr):
    n, z, c, v = (bool(cpsr >> bit & 1) for bit in (31, 30, 29, 28))
    return condition >= 14 or (z, c, n, v, c and not z, n == v,
                               n == v and not z)[condition >> 1] != bool(condition & 1)


class Cpu:
    """`log` holds each CP15 operation by name, and each write as (register, value). A system
    register that is scripted as a list gives its values in turn."""

    def __init__(self, image, base=0x80000000, core=ARMV7_CORE, mode=SVC, **system_registers):
        self.image, self.base = image, base
        self.system = {"MIDR": ARMV7_MIDR, "SCTLR": 0x20, "CTR": 0x00040000, "ID_MMFR0": 5,
                       "ID_MMFR1": 0, "TTBCR": 0, "HDCR": 0, "MPIDR": 0, "ID_PFR1": 0,
                       **system_registers}
        self.log = []
        self.control = mode  # The CPSR without its flags.
        self._spsr, self._elr_hyp = {}, None
        self._stand_ins = []

        self.uc = unicorn.Uc(unicorn.UC_ARCH_ARM, unicorn.UC_MODE_ARM)
        self.uc.ctl_set_cpu_model(core)
        self.uc.mem_map(0, 1 << 32)
        self.uc.mem_write(base, image.flat_binary())
        self.uc.hook_add(unicorn.UC_HOOK_CODE, self._before_instruction)

    def __getitem__(self, register):
        return self.uc.reg_read(REGISTERS[register])

    def __setitem__(self, register, value):
        self.uc.reg_write(REGISTERS[register], value & WORD)

    @property
    def mode(self):
        return self.control & MODE_MASK

    @property
    def flags(self):
        return self.uc.reg_read(arm_const.UC_ARM_REG_APSR_NZCV) & FLAGS

    @flags.setter
    def flags(self, value):
        self.uc.reg_write(arm_const.UC_ARM_REG_APSR_NZCV, value & FLAGS)

    def address(self, name):
        """Of a symbol, or of a C++ function of the global namespace."""
        mangled = f"_Z{len(name)}{name}"
        return self.base + next(symbol.value for symbol in self.image.symbol_table
                                if symbol.name == name or symbol.name.startswith(mangled))

    def read(self, address, size):
        return bytes(self.uc.mem_read(address, size))

    def words(self, address, count):
        return list(struct.unpack(f"<{count}I", self.read(address, 4 * count)))

    def write(self, address, data):
        self.uc.mem_write(address, data)
        return address

    def write_words(self, address, *words):
        return self.write(address, struct.pack(f"<{len(words)}I", *words))

    def stand_in(self, address, function):
        """Puts function(r0, r1, r2, r3) in place of a compiled routine, in a moved copy too."""
        self._stand_ins.append(function)
        return self.write_words(address, STAND_IN_MARK | (len(self._stand_ins) - 1) << 8)

    def watch_memory(self, kinds=unicorn.UC_HOOK_MEM_READ | unicorn.UC_HOOK_MEM_WRITE):
        """The list that the (address, size) of each access will be added to."""
        accesses = []
        self.uc.hook_add(kinds, lambda _uc, _kind, *access: accesses.append(access[:2]))
        return accesses

    def run(self, start, until=RETURN_ADDRESS, **registers):
        """Gives the names of the registers that the code has changed."""
        before = {name: 0xdead0000 + 0x100 * number for number, name in enumerate(REGISTER_NAMES[:13])}
        before |= {"sp": STACK_TOP, "lr": RETURN_ADDRESS, **registers}
        for name, value in before.items():
            self[name] = value
        self.uc.emu_start(self.address(start) if isinstance(start, str) else start, until,
                          count=INSTRUCTION_LIMIT)
        assert self["pc"] == until, f"stopped at {self['pc']:#x}"
        return {name for name, value in before.items() if self[name] != value}

    def _before_instruction(self, uc, address, size, _):
        if size != 4 or uc.query(unicorn.UC_QUERY_MODE) & unicorn.UC_MODE_THUMB:
            return
        word = int.from_bytes(uc.mem_read(address, 4), "little")
        for mask, pattern, model in MODELLED:
            if word & mask == pattern:
                holds = condition_holds(word >> 28, self.flags)
                target = model(self, word, address) if holds else None
                self["pc"] = address + 4 if target is None else target
                return

    def _cp15(self, word, _address):
        key = f"{word >> 21 & 7},{word >> 16 & 15},{word & 15},{word >> 5 & 7}"
        name = CP15_NAMES.get(key) or CP15_OPERATIONS.get(key) or key
        register = REGISTER_NAMES[word >> 12 & 15]
        assert not key.startswith("4") or self.mode == HYP, f"{name} is undefined in this mode"
        if name in ("drain", "cp15 isb") and self.system["MIDR"] == ARMV7_MIDR:
            control = "HSCTLR" if self.mode == HYP else "SCTLR"
            assert self.system[control] & CP15BEN, f"{name} is undefined without {control}.CP15BEN"
        if key in CP15_OPERATIONS:
            self.log.append(name)

        scripted = self.system.get(name)
        if word >> 20 & 1:
            value = scripted.pop(0) if isinstance(scripted, list) else self.system[name]
            if register == "pc":
                self.flags = value
            else:
                self[register] = value
        elif key not in CP15_OPERATIONS:
            self.log.append((name, self[register]))
            self.system[name] = scripted if isinstance(scripted, list) else self[register]

    def _mrs(self, word, _address):
        from_spsr = word >> 22 & 1
        self[REGISTER_NAMES[word >> 12 & 15]] = (self._spsr[self.mode] if from_spsr
                                                 else self.flags | self.control)

    def _msr(self, word, _address):
        value = self[REGISTER_NAMES[word & 15]]
        if word >> 22 & 1:
            self._spsr[self.mode] = value
        elif self.mode != USER:
            assert self.mode != HYP, "only an exception return leaves HYP mode"
            self.control = self.control & ~0xff | value & 0xff

    def _msr_elr_hyp(self, word, _address):
        self._elr_hyp = self[REGISTER_NAMES[word & 15]]

    def _eret(self, _word, _address):
        assert self.mode == HYP
        self.control, self.flags = self._spsr[HYP] & ~FLAGS, self._spsr[HYP]
        return self._elr_hyp

    def _hvc(self, _word, address):
        vector = 0x08 if self.mode == HYP else 0x14
        self._spsr[HYP], self._elr_hyp = self.flags | self.control, address + 4
        self.control = self.control & ~MODE_MASK | HYP
        return (self.system["HVBAR"] & ~0x1f) + vector

    def _svc(self, word, _address):
        self.log.append(("svc", word & 0xffffff, self["r0"]))
        self.control = SVC

    def _isb(self, _word, _address):
        self.log.append("isb")

    def _stand_in(self, word, _address):
        result = self._stand_ins[word >> 8 & 0xfff](*(self[f"r{number}"] for number in range(4)))
        for register in ("r1", "r2", "r3", "r12"):
            self[register] = 0xbad0bad0
        self["r0"] = result or 0
        return self["lr"]


MODELLED = [
    (0x0f000f10, 0x0e000f10, Cpu._cp15),
    (0x0fbf0fff, 0x010f0000, Cpu._mrs),
    (0x0fb0fff0, 0x0120f000, Cpu._msr),
    (0x0ffffff0, 0x012ef300, Cpu._msr_elr_hyp),
    (0x0fffffff, 0x0160006e, Cpu._eret),
    (0x0ff000f0, 0x01400070, Cpu._hvc),
    (0xffffffff, 0xf57ff06f, Cpu._isb),
    (0x0f000000, 0x0f000000, Cpu._svc),
    (0xfff000ff, STAND_IN_MARK, Cpu._stand_in),
]
