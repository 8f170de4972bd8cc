# Vector kernels are compiled one file per instruction set, named PREFIX_sse2.cpp,
# PREFIX_avx2.cpp, PREFIX_avx512.cpp and PREFIX_neon.cpp, each with its set enabled for
# that file alone, so the rest of the program keeps the architecture's baseline and the
# processor is asked at run time. Only the architecture's own sets are built:
# vector_kernel_sources(VARIABLE PREFIX) leaves the others out of the list VARIABLE and
# gives the rest their flags.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set(VECTOR_SETS sse2 avx2 avx512)
  set(VECTOR_FLAGS_sse2 -msse2)
  set(VECTOR_FLAGS_avx2 -mavx2)
  set(VECTOR_FLAGS_avx512 -mavx512f -mavx512bw)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(VECTOR_SETS neon)  # the baseline has it
  set(VECTOR_FLAGS_neon "")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(VECTOR_SETS neon)
  set(VECTOR_FLAGS_neon -mfpu=neon)
else()
  set(VECTOR_SETS "")
endif()

function(vector_kernel_sources variable prefix)
  set(sources ${${variable}})
  foreach(set sse2 avx2 avx512 neon)
    set(file ${prefix}_${set}.cpp)
    if(set IN_LIST VECTOR_SETS)
      set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "${VECTOR_FLAGS_${set}}")
    else()
      list(REMOVE_ITEM sources ${file})
    endif()
  endforeach()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
