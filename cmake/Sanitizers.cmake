# ASan + UBSan for the whole build: cmake --preset asan
#
# The asan test preset runs with ASAN_OPTIONS=alloc_dealloc_mismatch=0: FreeImage makes each
# bitmap's header with operator new and releases it with free() inside FreeImage_Unload, both
# within the library, and this sanitizer offers no suppression of that finding narrower than
# the whole check (cmake/lsan.supp holds the leak suppressions).
if(OSTREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
