# The DOS target: clang for a bare 32-bit x86 machine. The code generation flags (i486, x87,
# freestanding) are set in CMakeLists.txt, so no cache setting can drop them.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i486)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET i386-unknown-none-elf)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
