# The test build runs under AddressSanitizer and UBSan; UBSan findings are fatal.
# UBSan's vptr check is off: WebKit and JavaScriptCore are built without RTTI,
# and libstdc++ code instantiated in our binaries (shared_ptr release, for one)
# also runs on the engine's objects, whose vptrs the check cannot read.
# mingw-w64 has no sanitizer runtimes: the Windows flavour traps on undefined
# behaviour instead (an illegal instruction where the check fails).
if(QUARN_SANITIZE AND WIN32)
  add_compile_options(-fsanitize=undefined -fsanitize-undefined-trap-on-error)
elseif(QUARN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()
if(QUARN_TEST_HOOKS)
  add_compile_definitions(QUARN_TEST_HOOKS=1)
endif()
