# cmake -DATTRIB=msgattrib -DPO=file.po -P check-no-fuzzy.cmake: fails when the catalogue holds
# a fuzzy entry (a guess that nobody has checked must not be shown as a translation).
execute_process(COMMAND ${ATTRIB} --only-fuzzy --no-obsolete ${PO} OUTPUT_VARIABLE fuzzy RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msgattrib failed on ${PO}")
endif()
if(fuzzy MATCHES "msgid")
  message(FATAL_ERROR "${PO} holds fuzzy entries:\n${fuzzy}")
endif()
