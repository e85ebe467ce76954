// The preset shapes' published definitions (presetShapeDefinitions.xml beside this file), linked
// into the library as they are, with a NUL after them; Geometry.cpp reads them on first use.
__asm__(
    ".section .rodata\n"
    ".global quillon_preset_shapes\n"
    ".hidden quillon_preset_shapes\n"
    "quillon_preset_shapes:\n"
    ".incbin \"" QUILLON_PRESET_FILE "\"\n"
    ".global quillon_preset_shapes_end\n"
    ".hidden quillon_preset_shapes_end\n"
    "quillon_preset_shapes_end:\n"
    ".byte 0\n"
    ".previous\n");
