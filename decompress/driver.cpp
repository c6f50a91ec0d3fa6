#include "decompress/driver.h"

#include "decompress/reports.h"
#include "decompress/unpack_xz.h"
#include "pointer_table.h"

int run_decompression(uintptr_t destination, uintptr_t arena_start, uintptr_t arena_end,
                      uint32_t machine_number) {
    *pointer_table.output_base = destination;
    *pointer_table.arena_start = arena_start;
    *pointer_table.arena_end = arena_end;
    *pointer_table.machine_number = machine_number;

    console_write_string("Uncompressing Tevra...");
    const auto length =
        static_cast<uint32_t>(pointer_table.payload_end - pointer_table.payload_start);
    const int result =
        unpack_xz_buffer(pointer_table.payload_start, length,
                         reinterpret_cast<uint8_t*>(destination), pointer_table.halt_with_message);
    if (result != 0) halt_with_message("decompressor returned an error");
    console_write_string(" done, booting the kernel.\n");
    return 0;
}
