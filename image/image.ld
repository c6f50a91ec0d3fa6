/* The layout of the image file and of the memory behind it. Goes through the C preprocessor. */

#include "image_layout.h"

ENTRY(image_entry_block)

SECTIONS
{
    .header 0 : { KEEP(*(.header)) }

    .text : {
        text_start = .;
        *(.start.sequence)
        *(.start.cache_enable)
        *(.start.cache_table)
        *(.start.cache_disable)
        *(.start.cache_clean)
        cache_routines_end = .;
        *(.start.handoff)
        *(.start.uefi_reentry)
        start_code_end = .;

        *(.text .text.* .glue_7 .glue_7t .v4_bx .vfp11_veneer)
    }

    .rodata : {
        KEEP(*(.size_table))
        *(SORT_BY_ALIGNMENT(.rodata) SORT_BY_ALIGNMENT(.rodata.*))
        *(.payload)
        . = ALIGN(SECTION_ALIGNMENT);
    }

    /* The stub's zero globals are stored too: it runs long before image_bss is zeroed. */
    .data : {
        data_start = .;
        *(.pointer_table)
        *(.data .data.* .bss .bss.* COMMON)
        . = ALIGN(FILE_ALIGNMENT);
        image_end = .;
    }

    .bss (NOLOAD) : {
        image_bss = .;
        *(.image_bss)
        image_bss_end = .;
        startup_stack = .;
        . += STARTUP_STACK_SIZE;
        startup_stack_top = .;
        arena = .;
        . += ARENA_SIZE;

        /* The firmware reserves SizeOfImage bytes, so the arena is ours under UEFI as well. */
        . = ALIGN(FILE_ALIGNMENT);
        image_virtual_size = .;
    }

    .constructors : { KEEP(*(.preinit_array* .init_array* .ctors* .fini_array* .dtors*)) }
    .got : { *(.got .got.*) }

    /DISCARD/ : { *(.ARM.exidx* .ARM.extab*) }
}

text_size = data_start - text_start;
data_raw_size = image_end - data_start;
data_virtual_size = image_virtual_size - data_start;
kernel_room_under_uefi = KERNEL_ROOM_UNDER_UEFI;

ASSERT(SIZEOF(.constructors) == 0, "static constructor or destructor: nothing would run it")
ASSERT(SIZEOF(.got) == 0,
       "global offset table (is there an inline variable?): nothing would relocate it")

ASSERT(start_from_boot_loader == HEADERS_SIZE,
       "start-up code out of order: start_from_boot_loader must be at BaseOfCode")
ASSERT(start_from_boot_loader < start_recheck_placement &&
       start_recheck_placement < start_self_relocate &&
       start_self_relocate < start_fixup_and_unpack &&
       start_fixup_and_unpack < start_finish_and_handoff &&
       start_finish_and_handoff < fixup_bounds_table &&
       fixup_bounds_table < caches_enable &&
       caches_enable < cpu_cache_op_dispatch,
       "start-up code out of order: the kernel may overwrite all below start_fixup_and_unpack")
ASSERT(cpu_cache_op_dispatch < cpu_cache_op_table &&
       cpu_cache_op_table < caches_disable &&
       caches_disable < caches_clean_range &&
       caches_clean_range < cache_routines_end &&
       cache_routines_end <= handoff_hyp_vectors &&
       handoff_hyp_vectors < kernel_handoff &&
       kernel_handoff < hyp_mmu_off_then_handoff &&
       hyp_mmu_off_then_handoff < start_from_uefi &&
       start_from_uefi < start_code_end,
       "start-up code out of order: start_from_uefi must clean the cache and hand-off routines")
ASSERT(cache_routines_end - start_fixup_and_unpack <= RELOCATION_GAP - RELOCATION_ALIGN,
       "RELOCATION_GAP is too small: the copy could overwrite cache routines that are still to run")

ASSERT(handoff_hyp_vectors % 32 == 0, "handoff_hyp_vectors is off the 32-byte alignment of HVBAR")
ASSERT(hyp_service_vectors % 32 == 0, "hyp_service_vectors is off the 32-byte alignment of HVBAR")
ASSERT(mmu_enable_switch % 32 == 0,
       "mmu_enable_switch is off its 32-byte alignment: the MMU could go on between two fetches")

ASSERT(pointer_table == data_start, "pointer_table must open .data")
ASSERT(startup_stack_top % 8 == 0, "startup_stack is off the 8-byte alignment of compiled code")
