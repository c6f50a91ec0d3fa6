// The properties of /chosen that the stub writes for the kernel.
#pragma once

constexpr char CHOSEN_BOOTARGS[] = "bootargs";
constexpr char CHOSEN_INITRD_START[] = "tevra,initrd-start";
constexpr char CHOSEN_INITRD_END[] = "tevra,initrd-end";
constexpr char CHOSEN_SYSTEM_TABLE[] = "tevra,uefi-system-table";
constexpr char CHOSEN_MMAP_START[] = "tevra,uefi-mmap-start";
constexpr char CHOSEN_MMAP_SIZE[] = "tevra,uefi-mmap-size";
constexpr char CHOSEN_MMAP_DESC_SIZE[] = "tevra,uefi-mmap-desc-size";
constexpr char CHOSEN_MMAP_DESC_VER[] = "tevra,uefi-mmap-desc-ver";
