# High warnings for every target of the project; fatal when LIROVANTO_WERROR is on (CI).
add_compile_options(
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
  -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
if(LIROVANTO_WERROR)
  add_compile_options(-Werror)
endif()
