/* The UI bundle's files, linked in as raw bytes. */
    .section .rodata
    .balign 16
    .global tallyway_ui_blob
tallyway_ui_blob:
    .incbin UI_BUNDLE_BLOB
    .global tallyway_ui_blob_end
tallyway_ui_blob_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
