// The numbers that the image file, the start-up code and the UEFI stub agree on. They are macros
// because the assembler and the linker script read them too.
#pragma once

// boot_header and size_table, which boot loaders read.
#define BOOT_HEADER_SIGNATURE 0x016f2818
#define ENDIAN_MARKER 0x04030201
#define SIZE_TABLE_TAG 0x45454545
#define SIZE_TABLE_MAGIC "KVSZ"

// The PE/COFF view of the file.
#define HEADERS_SIZE 0x1000
#define SECTION_ALIGNMENT 0x1000
#define FILE_ALIGNMENT 0x200

// memory_plan: image_bss, startup_stack and the arena follow the image. section_map lies right
// below kernel_destination, which is KERNEL_LOAD_OFFSET above the RAM base.
#define STARTUP_STACK_SIZE 0x1000
#define ARENA_SIZE 0x10000
#define SECTION_MAP_SIZE 0x4000
#define KERNEL_LOAD_OFFSET 0x8000
#define RAM_BASE_GUESS_MASK 0xf8000000
#define RAM_BASE_ALIGN 0x200000

// An image in the kernel's way moves to the last RELOCATION_ALIGN boundary at or below the
// kernel's end + RELOCATION_GAP.
#define RELOCATION_GAP 0x900
#define RELOCATION_ALIGN 0x100

// Under UEFI a fixed region above the kernel base is reserved for section_map and the kernel.
#define KERNEL_RESERVE_OFFSET 0x3000
#define KERNEL_RESERVE_SIZE 0x2000000
#define KERNEL_ROOM_UNDER_UEFI (KERNEL_RESERVE_OFFSET + KERNEL_RESERVE_SIZE - KERNEL_LOAD_OFFSET)

#define MACHINE_NUMBER_NONE 0xffffffff
