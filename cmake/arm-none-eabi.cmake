set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)

# There is no C library to link a trial program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The image runs with the floating-point unit off, and in places on memory where a real core
# faults on an unaligned access.
set(TEVRA_CPU_FLAGS -marm -march=armv7-a -mfloat-abi=soft -mno-unaligned-access)

# Flags that the environment holds for the host's compiler must not reach the image.
foreach(kind C CXX ASM EXE_LINKER)
    set(CMAKE_${kind}_FLAGS "" CACHE STRING "")
endforeach()
