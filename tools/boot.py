"""Boots the image around the built-in kernel under real firmware, and shows the console."""

from emulator import BOOTZ, KERNEL_DONE, Board
from make_image import read_kernel, wrap
from project import BUILT_IN_KERNEL, run_tool


def main():
    image = wrap(read_kernel(BUILT_IN_KERNEL)).flat_binary()

    print("==== From a boot loader: U-Boot's bootz")
    with Board(echo=True) as board:
        board.start_u_boot(image, BOOTZ)
        board.expect(KERNEL_DONE)

    print("\n==== As an EFI application: EDK2")
    with Board(echo=True) as board:
        board.start_edk2(image, "console=serial")
        board.expect(KERNEL_DONE)


if __name__ == "__main__":
    run_tool(main)
