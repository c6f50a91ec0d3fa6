"""The hypervisor stub, and the two vector tables."""

import pytest

from processor.cpu import ARMV7_MIDR, HYP, SVC, SYSTEM, USER, WORD, Cpu

BRANCH_TO_ITSELF = 0xeafffffe
HVC = 0xe1400070


@pytest.mark.parametrize("mode", [USER, SVC, SYSTEM])
def test_preparing_does_nothing_outside_hyp_mode(image, mode):
    cpu = Cpu(image, mode=mode)
    assert cpu.run("prepare_hyp_mode") == {"r4"}
    assert cpu.log == []


@pytest.mark.parametrize("sctlr, prepared", [(0x00180180, 0x20), (WORD, WORD - 0x180180)])
@pytest.mark.parametrize("gic, gic_writes", [
    ({"ID_PFR1": 0x0fffffff}, []),
    ({"ID_PFR1": 0x10000000, "ICC_HSRE": 6}, [("ICC_HSRE", 0xf), "isb", ("ICH_HCR", 0)]),
    ({"ID_PFR1": 0x10000000, "ICC_HSRE": [0, 8]}, [("ICC_HSRE", 9), "isb"]),
])
def test_preparing_quiets_hyp_mode(image, sctlr, prepared, gic, gic_writes):
    scripts = {name: value.copy() if isinstance(value, list) else value for name, value in gic.items()}
    cpu = Cpu(image, mode=HYP, HDCR=WORD, SCTLR=sctlr, MPIDR=0x80000102, **scripts)
    accesses = cpu.watch_memory()
    assert cpu.run("prepare_hyp_mode") == {"r4", "r7"}
    assert cpu.log == [
        ("HVBAR", cpu.address("hyp_service_vectors")), ("HCR", 0), ("HCPTR", 0), ("HSTR", 0),
        ("HSCTLR", 0), ("HDCR", 0x1f), ("SCTLR", prepared), ("VPIDR", ARMV7_MIDR),
        ("VMPIDR", 0x80000102), *gic_writes]
    assert accesses == []


@pytest.fixture
def guest(image):
    cpu = Cpu(image)
    cpu.system["HVBAR"] = cpu.address("hyp_service_vectors")
    return cpu


def test_setting_the_vector_base_keeps_the_callers_state(guest):
    guest.flags = 0x90000000
    assert guest.run("hypercall_set_vector_base", r0=0x1234560) == {"r0", "r1"}
    assert (guest["r0"], guest.flags, guest.mode) == (0, 0x90000000, SVC)
    assert guest.log == [("HVBAR", 0x1234560)]


def test_continuing_stays_in_hyp_mode(guest):
    assert guest.run("hypercall_continue_at", until=0x5000, r0=0x5000) == {"r0", "r1"}
    assert (guest["r0"], guest.mode, guest.log) == (1, HYP, [])


def test_an_unknown_service_is_refused(guest):
    assert guest.run(guest.write_words(0x5000, HVC), until=0x5004, r0=2) == {"r0"}
    assert (guest["r0"], guest.mode, guest.log) == (0x0badca11, SVC, [])


@pytest.mark.parametrize("table, served", [("hyp_service_vectors", [0x14]),
                                           ("handoff_hyp_vectors", [0x08, 0x14])])
def test_every_other_exception_spins(guest, table, served):
    vectors = guest.words(guest.address(table), 8)
    assert [4 * index for index, word in enumerate(vectors) if word != BRANCH_TO_ITSELF] == served
