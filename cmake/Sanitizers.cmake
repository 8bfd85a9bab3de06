# LIROVANTO_SANITIZE=address builds everything with ASan and UBSan, =thread with TSan.
if(LIROVANTO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(LIROVANTO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT LIROVANTO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "LIROVANTO_SANITIZE must be empty, 'address' or 'thread'")
endif()
