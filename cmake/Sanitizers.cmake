# The test build runs under AddressSanitizer and UBSan; UBSan findings are fatal.
if(QUARN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUARN_TEST_HOOKS)
  add_compile_definitions(QUARN_TEST_HOOKS=1)
endif()
