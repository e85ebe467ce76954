// Embeds a file's bytes in the program at build time with the assembler's .incbin, so large
// files (the emulator's 14 MB WebAssembly module, the player program) cost the compiler
// nothing. The symbols are hidden: each library that embeds a file keeps it to itself.
//
//   QUILLON_EMBED_FILE(name, "/absolute/path")  defines name_begin[] and name_end[]
//
// The build must list the file as a dependency of the source that embeds it (OBJECT_DEPENDS),
// since the compiler's dependency scan does not see .incbin.
#pragma once

#include <cstddef>
#include <span>

#define QUILLON_EMBED_FILE(name, path)                                                    \
  asm(".pushsection .rodata.quillon." #name ",\"a\",@progbits\n"                          \
      ".balign 16\n"                                                                      \
      ".globl " #name "_begin\n"                                                          \
      ".hidden " #name "_begin\n" #name "_begin:\n"                                       \
      ".incbin \"" path "\"\n"                                                            \
      ".globl " #name "_end\n"                                                            \
      ".hidden " #name "_end\n" #name "_end:\n"                                            \
      ".byte 0\n"                                                                         \
      ".popsection\n");                                                                   \
  extern "C" const unsigned char name##_begin[];                                          \
  extern "C" const unsigned char name##_end[]

#define QUILLON_EMBEDDED_BYTES(name)                  \
  std::span<const unsigned char>(name##_begin,        \
                                 static_cast<std::size_t>(name##_end - name##_begin))
