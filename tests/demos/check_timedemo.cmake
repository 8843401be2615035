# SPDX-License-Identifier: MIT
# Plays one demo with the real program's --timedemo and checks its summary and final screen
# against the demo's ending. Run as: cmake -DSLOPE=... -DDEMO=... -DENDING=... -DOUT=... -P this
# The screen of an earlier run is not written over unasked: it goes first.
file(REMOVE ${OUT})
execute_process(COMMAND ${SLOPE} --timedemo ${DEMO} --dump-screen ${OUT}
                RESULT_VARIABLE status OUTPUT_VARIABLE summary ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "--timedemo ${DEMO} ended with status ${status}: ${errors}")
endif()
file(READ ${ENDING} ending)
string(FIND "${ending}" "\n" first_line_end)
string(SUBSTRING "${ending}" 0 ${first_line_end} expected_summary)
math(EXPR screen_start "${first_line_end} + 1")
string(SUBSTRING "${ending}" ${screen_start} -1 expected_screen)
string(FIND "${summary}" "${expected_summary}, " at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "--timedemo printed\n  ${summary}expected it to begin\n  ${expected_summary}")
endif()
file(READ ${OUT} screen)
if(NOT screen STREQUAL expected_screen)
  message(FATAL_ERROR "--timedemo ${DEMO} ends on another screen than ${ENDING}")
endif()
