# SPDX-License-Identifier: MIT
# Compiles a file that includes HEADER as a source of a layer sees it (its include folders and
# definitions), and holds that it does not build because the header is not found there; and that
# the layer's own header OWN does build, so that the failure is the header's and nothing else's.
# Usage: cmake -DCXX=... -DINCLUDES=a;b -DDEFINITIONS=X=1;Y -DHEADER=h.hpp -DOWN=own.hpp
#              -DWORK=dir -P wrong_header.cmake
file(MAKE_DIRECTORY ${WORK})
set(flags -std=c++20 -fsyntax-only)
foreach(folder ${INCLUDES})
  list(APPEND flags -I${folder})
endforeach()
foreach(definition ${DEFINITIONS})
  list(APPEND flags -D${definition})
endforeach()

function(compile header result output)
  string(MAKE_C_IDENTIFIER ${header} stem)
  set(source ${WORK}/${stem}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} ${flags} ${source} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

compile(${OWN} own_status own_output)
if(NOT own_status EQUAL 0)
  message(FATAL_ERROR "the layer's own ${OWN} does not build:\n${own_output}")
endif()
compile(${HEADER} status output)
if(status EQUAL 0)
  message(FATAL_ERROR "${HEADER} builds where it must not")
endif()
if(NOT output MATCHES "${HEADER}[^\n]*(No such file|not found)")
  message(FATAL_ERROR "${HEADER} fails to build, but not for want of the header:\n${output}")
endif()
