# Run by the DOS build on the core compiled to LLVM IR: fails when any function does arithmetic on
# float values. The x87 would carry such an operation out at 53 bits and keep the result without
# rounding it to float, so a frame could differ from Linux's; the core's rule (arithmetic in
# double, stored as float) and -frounding-math together keep every float operation out.
separate_arguments(files NATIVE_COMMAND "${FILES}")
set(found "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "= (fadd|fsub|fmul|fdiv|frem)( [a-z]+)* float |constrained\\.f(add|sub|mul|div|rem)\\.f32")
  foreach(line IN LISTS lines)
    string(APPEND found "${file}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "float arithmetic in the DOS build of the core:\n${found}")
endif()
