@ The head of the file, which a boot loader executes and UEFI firmware reads as a PE/COFF header.
@ The image is linked at 0, so every address here is also a file offset.

#include "image_layout.h"

#define IMAGE_FILE_MACHINE_ARMTHUMB_MIXED 0x1c2
#define IMAGE_FILE_EXECUTABLE_IMAGE 0x002
#define IMAGE_FILE_LINE_NUMS_STRIPPED 0x004
#define IMAGE_FILE_32BIT_MACHINE 0x100
#define IMAGE_FILE_DEBUG_STRIPPED 0x200
#define IMAGE_NT_OPTIONAL_HDR32_MAGIC 0x10b
#define IMAGE_SUBSYSTEM_EFI_APPLICATION 10
#define IMAGE_SCN_CNT_CODE 0x00000020
#define IMAGE_SCN_CNT_INITIALIZED_DATA 0x00000040
#define IMAGE_SCN_MEM_EXECUTE 0x20000000
#define IMAGE_SCN_MEM_READ 0x40000000
#define IMAGE_SCN_MEM_WRITE 0x80000000

/* Export, import, resource, exception, certificate (which signing fills) and base relocation. */
#define DATA_DIRECTORIES 6

.macro section_header name, start, virtual_size, raw_size, characteristics:vararg
.Lname\@:
        .ascii  "\name"                         @ Name
        .org    .Lname\@ + 8
        .word   \virtual_size                   @ VirtualSize
        .word   \start                          @ VirtualAddress
        .word   \raw_size                       @ SizeOfRawData
        .word   \start                          @ PointerToRawData
        .word   0, 0                            @ PointerToRelocations, PointerToLinenumbers
        .hword  0, 0                            @ NumberOfRelocations, NumberOfLinenumbers
        .word   \characteristics                @ Characteristics
.endm

        .syntax unified
        .arm
        .section .header, "ax", %progbits

        .global image_entry_block
image_entry_block:
        eor     r5, r5, #0x4d000                @ Its first two bytes read "MZ",
        eor     r5, r5, #0x4d000                @ and its twin undoes it.
    .rept 6
        mov     r0, r0
    .endr
        b       start_from_boot_loader

boot_header:
        .word   BOOT_HEADER_SIGNATURE           @ signature
        .word   0                               @ load_address: anywhere
        .word   image_end                       @ image_end
        .word   ENDIAN_MARKER                   @ endian_marker
        .word   SIZE_TABLE_TAG                  @ size_table_tag
        .word   size_table                      @ size_table_offset
        .word   pe_image_header                 @ e_lfanew

pe_image_header:
        .ascii  "PE\0\0"
        .hword  IMAGE_FILE_MACHINE_ARMTHUMB_MIXED @ Machine
        .hword  2                               @ NumberOfSections
        .word   0                               @ TimeDateStamp
        .word   0, 0                            @ PointerToSymbolTable, NumberOfSymbols
        .hword  pe_sections - optional_header   @ SizeOfOptionalHeader
        .hword  IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_LINE_NUMS_STRIPPED | \
                IMAGE_FILE_32BIT_MACHINE | IMAGE_FILE_DEBUG_STRIPPED @ Characteristics

optional_header:
        .hword  IMAGE_NT_OPTIONAL_HDR32_MAGIC   @ Magic
        .byte   2, 0x14                         @ MajorLinkerVersion, MinorLinkerVersion
        .word   text_size                       @ SizeOfCode
        .word   data_virtual_size               @ SizeOfInitializedData
        .word   0                               @ SizeOfUninitializedData
        .word   uefi_boot_entry                 @ AddressOfEntryPoint
        .word   text_start                      @ BaseOfCode
        .word   data_start                      @ BaseOfData
        .word   0                               @ ImageBase
        .word   SECTION_ALIGNMENT               @ SectionAlignment
        .word   FILE_ALIGNMENT                  @ FileAlignment
        .hword  0, 0                            @ MajorOperatingSystemVersion, and Minor
        .hword  1, 0                            @ MajorImageVersion, and Minor
        .hword  0, 0                            @ MajorSubsystemVersion, and Minor
        .word   0                               @ Win32VersionValue
        .word   image_virtual_size              @ SizeOfImage
        .word   HEADERS_SIZE                    @ SizeOfHeaders
        .word   0                               @ CheckSum
        .hword  IMAGE_SUBSYSTEM_EFI_APPLICATION @ Subsystem
        .hword  0                               @ DllCharacteristics
        .word   0, 0                            @ SizeOfStackReserve, SizeOfStackCommit
        .word   0, 0                            @ SizeOfHeapReserve, SizeOfHeapCommit
        .word   0                               @ LoaderFlags
        .word   DATA_DIRECTORIES                @ NumberOfRvaAndSizes
        .space  DATA_DIRECTORIES * 8

pe_sections:
        section_header .text, text_start, text_size, text_size, \
                IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ
        section_header .data, data_start, data_virtual_size, data_raw_size, \
                IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE

        nop
        nop
        .org    HEADERS_SIZE, 0
        .size   image_entry_block, boot_header - image_entry_block
