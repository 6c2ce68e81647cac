# Turns `quarnelo --help` into a man page: cmake -DBINARY=... -DVERSION=... -DOUTPUT=... -P make_man_page.cmake
execute_process(COMMAND ${BINARY} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "make_man_page: '${BINARY} --help' failed (${status})")
endif()
# troff treats a leading dot or apostrophe and backslashes specially.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
string(REGEX REPLACE "\n  (--[a-z]+) +([^\n]*)" "\n.TP\n.B \\1\n\\2" help "${help}")
string(REGEX REPLACE "\n\n" "\n.PP\n" help "${help}")
string(TIMESTAMP year "%Y")
file(WRITE ${OUTPUT}
".TH QUARNELO 1 \"${year}\" \"quarnelo ${VERSION}\" \"User Commands\"\n"
".SH NAME\nquarnelo \\- colour text screen video memory benchmark\n"
".SH DESCRIPTION\n.nf\n.fi\n${help}")
