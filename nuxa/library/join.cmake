# Joins the files of SOURCES (a list separated by '|') into OUTPUT, each
# followed by a line break, in the given order.
string(REPLACE "|" ";" sources "${SOURCES}")
set(text "")
foreach(src ${sources})
  file(READ "${src}" content)
  string(APPEND text "${content}\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
