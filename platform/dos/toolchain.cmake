# The DOS target: clang for a bare i486 with the x87 and nothing newer (DOSBox stops at cmov and
# fcomi), freestanding, no exceptions or run-time type information, no position-independent code.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i486)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET i386-unknown-none-elf)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_INIT
    "-march=i486 -mno-sse -mno-mmx -mfpmath=387 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
-fno-stack-protector -fno-math-errno -fno-threadsafe-statics -fno-asynchronous-unwind-tables \
-fno-unwind-tables -ffp-contract=off -fno-fast-math -nostdlibinc -nostdinc++")
