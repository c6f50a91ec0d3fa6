"""QEMU's virt board under real firmware, with a time limit on every run."""

import json
import os
import pathlib
import re
import selectors
import shutil
import socket
import subprocess
import tempfile
import time

from project import Failure

U_BOOT = pathlib.Path("/usr/lib/u-boot/qemu_arm/u-boot.bin")
EDK2_CODE = pathlib.Path("/usr/share/AAVMF/AAVMF32_CODE.fd")
EDK2_VARIABLES = pathlib.Path("/usr/share/AAVMF/AAVMF32_VARS.fd")

RAM_BASE = 0x40000000
RAM_SIZE = 1 << 30
KERNEL_DESTINATION = RAM_BASE + 0x8000
U_BOOT_LOAD_ADDRESS = 0x40400000
U_BOOT_LOAD = f"load virtio 0 {U_BOOT_LOAD_ADDRESS:#x} tevra.img"
BOOTZ = f"bootz {U_BOOT_LOAD_ADDRESS:#x} - ${{fdtcontroladdr}}"
KERNEL_DONE = "kernel: done\n"
TIME_LIMIT = 120

TERMINAL_CONTROL = re.compile(r"\x1b(\[[0-9;=?]*[A-Za-z]|[78])|[\r\x08]")


class Debugger:
    """A client of QEMU's gdb stub. Connecting stops the processor."""

    def __init__(self, path, time_limit):
        self._socket = socket.socket(socket.AF_UNIX)
        self._socket.settimeout(time_limit)
        self._socket.connect(str(path))
        self._replies = self._socket.makefile("rb")
        self._send("qAttached")
        while self._receive() != "1":  # A processor that was running announces its stop first.
            pass

    def close(self):
        self._replies.close()
        self._socket.close()

    def _send(self, request):
        self._socket.sendall(f"${request}#{sum(request.encode()) % 256:02x}".encode())

    def _receive(self):
        packet = bytearray()
        try:
            while (byte := self._replies.read(1)) != b"#":
                if not byte:
                    raise Failure("the emulator has ended")
                packet += byte
        except TimeoutError:
            raise Failure("the emulator ran into its time limit") from None
        self._replies.read(2)
        self._socket.sendall(b"+")
        return packet.decode().partition("$")[2]

    def _ask(self, request):
        self._send(request)
        return self._receive()

    def read(self, address, size):
        starts = range(address, address + size, 1024)
        return b"".join(bytes.fromhex(self._ask(f"m{at:x},{min(1024, starts.stop - at):x}"))
                        for at in starts)

    def register(self, number):
        return int.from_bytes(bytes.fromhex(self._ask("g")[8 * number:8 * number + 8]), "little")

    def step(self):
        self._ask("s")

    def run_to(self, address):
        self._ask(f"Z1,{address:x},4")
        self._ask("c")
        self._ask(f"z1,{address:x},4")


class Board:
    """One run of the emulator, which ends with the `with` block. The console is whole after that."""

    def __init__(self, hyp=False, cpu="cortex-a15", ram_size=RAM_SIZE, echo=False, time_limit=TIME_LIMIT):
        self._temporary = tempfile.TemporaryDirectory(prefix="tevra-")
        self.folder = pathlib.Path(self._temporary.name)
        self._arguments = [
            "-M", f"virt,highmem=off,virtualization={'on' if hyp else 'off'}", "-cpu", cpu,
            "-m", f"{ram_size >> 20}", "-nic", "none", "-display", "none", "-monitor", "none",
            "-serial", "stdio", "-gdb", f"unix:{self.folder}/gdb,server=on,wait=off",
            "-qmp", f"unix:{self.folder}/qmp,server=on,wait=off"]
        self._echo = echo
        self._time_limit = time_limit
        self._process = self._debugger = self._deadline = None
        self._received = b""
        self._matched = self._echoed = 0

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self._debugger:
            self._debugger.close()
        if self._process:
            self._process.terminate()
            self._received += self._process.communicate()[0]
        self._temporary.cleanup()

    def file(self, name, contents):
        path = self.folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(contents)
        return path

    def add(self, *arguments):
        self._arguments += map(str, arguments)

    def add_disk(self, files):
        for name, contents in files.items():
            self.file(f"disk/{name}", contents)
        self.add("-drive", f"file=fat:{self.folder}/disk,format=raw,if=virtio,readonly=on")

    def start(self, *arguments):
        self.add(*arguments)
        self._deadline = time.monotonic() + self._time_limit
        # The emulator ends in time even if this program is killed.
        self._process = subprocess.Popen(
            ["timeout", "--foreground", "--kill-after=5", str(self._time_limit + 10),
             "qemu-system-arm", *self._arguments],
            bufsize=0, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def start_u_boot(self, image, *commands):
        """Loads the image from a disk to U_BOOT_LOAD_ADDRESS, then types the commands."""
        self.add_disk({"tevra.img": image})
        self.start("-bios", U_BOOT)
        self.expect("Hit any key")
        self.type("\n")
        self.command(U_BOOT_LOAD, *commands)

    def command(self, *commands):
        """Types each at U-Boot's next prompt."""
        for command in commands:
            self.expect("=> ")
            self.type(f"{command}\n")

    def start_edk2(self, application=None, options=None, variables=None):
        """`variables` is a variable store that outlives the run; by default the run has its own."""
        variables = variables or shutil.copy(EDK2_VARIABLES, self.folder)
        if application:
            self.add("-kernel", self.file("application.efi", application))
        if options:
            self.add("-append", options)
        # On a busy host EDK2 now and then loses its timer tick and waits for ever. Counting the
        # board's time in instructions keeps the host's pauses out of it.
        self.add("-icount", "shift=4")
        self.start("-drive", f"if=pflash,format=raw,readonly=on,file={EDK2_CODE}",
                   "-drive", f"if=pflash,format=raw,file={variables}")

    @property
    def console(self):
        return TERMINAL_CONTROL.sub("", self._received.decode(errors="replace"))

    @property
    def debugger(self):
        while not self._debugger:
            try:
                self._debugger = Debugger(self.folder / "gdb", self._time_limit)
            except (FileNotFoundError, ConnectionRefusedError):
                self._read_console("its debugger port", patience=0.05)
        return self._debugger

    def control(self, command, **arguments):
        """Gives the emulator's answer to one QMP command."""
        requests = [{"execute": "qmp_capabilities"},
                    {"execute": command, "arguments": arguments, "id": command}]
        with socket.socket(socket.AF_UNIX) as connection:
            connection.settimeout(self._time_limit)
            connection.connect(str(self.folder / "qmp"))
            connection.sendall("".join(map(json.dumps, requests)).encode())
            replies = map(json.loads, connection.makefile())
            return next(reply for reply in replies if reply.get("id") == command)["return"]

    def type(self, text):
        self._process.stdin.write(text.encode())

    def expect(self, text):
        """Waits for the text, further on than what was expected before."""
        while (position := self.console.find(text, self._matched)) < 0:
            self._read_console(repr(text), patience=1)
        self._matched = position + len(text)

    def _read_console(self, awaited, patience):
        if time.monotonic() > self._deadline:
            self._fail(f"no sign of {awaited} within {self._time_limit} seconds")
        with selectors.DefaultSelector() as selector:
            selector.register(self._process.stdout, selectors.EVENT_READ)
            if not selector.select(patience):
                return
        received = os.read(self._process.stdout.fileno(), 1 << 16)
        if not received:
            self._fail(f"the emulator ended before {awaited}")
        self._received += received
        if self._echo:
            whole_lines = self.console.rfind("\n") + 1
            print(self.console[self._echoed:whole_lines], end="", flush=True)
            self._echoed = whole_lines

    def _fail(self, reason):
        unseen = self.console[self._echoed:].strip()
        raise Failure(f"{reason}; the console ends:\n{unseen[-4000:]}" if unseen else reason)
