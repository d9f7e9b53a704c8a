/* The device image: one loadable segment holding everything (headers, tables, code, data) and the
 * dynamic segment inside it. The loader maps the segment at any base and applies the relocations. */
PHDRS {
    image PT_LOAD FILEHDR PHDRS FLAGS(7);
    dynamic PT_DYNAMIC;
}
SECTIONS {
    . = SIZEOF_HEADERS;
    .hash : { *(.hash) } :image
    .dynsym : { *(.dynsym) } :image
    .dynstr : { *(.dynstr) } :image
    .rel.dyn : { *(.rel.*) } :image
    .text : { *(.text .text.*) } :image
    .rodata : { *(.rodata .rodata.*) } :image
    . = ALIGN(8);
    .data.rel.ro : { *(.data.rel.ro .data.rel.ro.*) } :image
    .dynamic : { *(.dynamic) } :image :dynamic
    .got : { *(.got.plt) *(.got) } :image
    .data : { *(.data .data.*) } :image
    .bss : { *(.bss .bss.*) *(COMMON) } :image
    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.ARM.attributes) *(.comment) *(.note*) *(.eh_frame*) *(.interp) }
}
