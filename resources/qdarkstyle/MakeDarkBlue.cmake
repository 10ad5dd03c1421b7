# Writes the dark-blue style sheet: the dark sheet with its colours replaced as listed below,
# colours compared without regard to letter case, whole colour values only (#444 never
# matches the start of #4444aa).
# Usage: cmake -DINPUT=style.qss -DOUTPUT=stylex.qss -P MakeDarkBlue.cmake

set(replacements
  "201f1f=1c1e24"
  "2a2929=272931" "302f2f=272931"
  "393838=33373f" "393939=33373f" "3a3939=33373f" "403f3f=33373f" "404040=33373f" "434343=33373f"
  "444=33373f" "454545=33373f" "484846=33373f" "4a4949=33373f" "4a4a4a=33373f" "505050=33373f"
  "5a5959=33373f"
  "605f5f=37528c" "616161=37528c" "626873=37528c" "656565=37528c" "6a6969=37528c" "6c6c6c=37528c"
  "727272=37528c"
  "3d8ec9=4062a5" "777777=4062a5" "787876=4062a5"
  "a8a8a8=b0b1b3" "b1b1b1=b0b1b3" "bbb=b0b1b3"
)

file(READ "${INPUT}" sheet)
foreach(pair IN LISTS replacements)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  # Spell the colour as a case-insensitive pattern: "2a" becomes "2[aA]".
  set(pattern "#")
  string(LENGTH "${from}" length)
  math(EXPR last "${length} - 1")
  foreach(i RANGE ${last})
    string(SUBSTRING "${from}" ${i} 1 c)
    if(c MATCHES "[a-f]")
      string(TOUPPER "${c}" upper)
      string(APPEND pattern "[${c}${upper}]")
    else()
      string(APPEND pattern "${c}")
    endif()
  endforeach()
  string(REGEX REPLACE "${pattern}([^0-9a-fA-F])" "#${to}\\1" sheet "${sheet}")
endforeach()
file(WRITE "${OUTPUT}" "${sheet}")
