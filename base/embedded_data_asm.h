/* Directives for the generated assembly files that place build-time data
   (assets, page scripts) in read-only memory, in both object formats: ELF on
   Linux, COFF/PE on Windows. Include from a preprocessed .S file. */
#pragma once

#if defined(_WIN32)
#define QUARN_RODATA_SECTION(name) .section .rdata, "dr"
#define QUARN_DATA_SYMBOL(symbol) .globl symbol
#define QUARN_DATA_END(symbol)
#define QUARN_NO_EXECUTABLE_STACK
#else
#define QUARN_RODATA_SECTION(name) .section .rodata.name, "a", @progbits
#define QUARN_DATA_SYMBOL(symbol) .globl symbol; .hidden symbol; .type symbol, @object
#define QUARN_DATA_END(symbol) .size symbol, . - symbol
#define QUARN_NO_EXECUTABLE_STACK .section .note.GNU-stack, "", @progbits
#endif
