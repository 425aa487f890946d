# Run after hv_core_pipeline is archived (cmake -DNM=... -DARCHIVE=... -P this file): fails when
# an instruction-set object defines a weak function. The linker keeps one copy of such a function
# (an inline function or template from a header) for every caller, and it may be the copy built
# with -mavx2, which would then run on processors without AVX2.
execute_process(COMMAND "${NM}" -A -C --defined-only "${ARCHIVE}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${ARCHIVE}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(leaks "")
foreach(line IN LISTS lines)
  if(line MATCHES "kernels_(sse2|ssse3|avx2|avx512)\\.cpp\\.o: *[0-9a-fA-F]* [Wu] ")
    string(APPEND leaks "\n  ${line}")
  endif()
endforeach()
if(leaks)
  message(FATAL_ERROR "instruction-set objects define shared (weak) functions:${leaks}")
endif()
