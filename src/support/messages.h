// Everything the converter says on the console, in one table, for the
// report (support/report.h), which prints a warning's position and ": ! "
// itself.  A fatal message begins with a blank, so that it can continue a
// progress line, and has no newline after it.  Numbers are printed in
// decimal without padding: every %1ld takes a long (64-bit here, so
// positions and sizes print exactly) and %1u an unsigned.
#pragma once

#include "support/version.h"

namespace msg {

// The run.  The banner gives the release and, in brackets, the edition of
// the report's texts and layout (1d), which stays as long as they do.
inline constexpr char banner[] = "This is Quillmark, Version " QUILLMARK_RELEASE " [1d]\n";
inline constexpr char bad_first_byte[] = " Bad GF file: First byte isn't start of preamble!!";
inline constexpr char identification[] = "identification byte should be %1u not %1ld!";
inline constexpr char premature_end[] = " Bad GF file: the file ended prematurely!";
inline constexpr char non_ascii_xxx[] = "non-ASCII character in xxx command!";
inline constexpr char not_boc[] = " Bad GF file: byte %1ld is not boc (%1ld)!";
inline constexpr char char_opens[] = "[";  // then the code (say_number, say_text_number)
inline constexpr char char_closes[] = "]";
inline constexpr char char_too_large[] = " Character number too large";
inline constexpr char left_limit[] = " Pixels beyond left limit";
inline constexpr char right_limit[] = " Pixels beyond right limit";
inline constexpr char bottom_limit[] = " Pixels beyond bottom limit";
inline constexpr char top_limit[] = " Pixels beyond top limit";
// The line on standard error after a limit's message, with the GF file's name.
inline constexpr char large_hint[] = "character %1ld lies beyond the raster; --large-characters converts such a font";
inline constexpr char box_too_large[] =
    " Character too large: a raster for its box of %1ld by %1ld pixels would hold more than %1ld!";
inline constexpr char char_ended[] = " Bad GF file: char ended unexpectedly!";
inline constexpr char post_elsewhere[] = " Bad GF file: post at byte %1ld, but the postamble is at byte %1ld!";
inline constexpr char cannot_read[] = " Cannot read input file %s!";
inline constexpr char closing_count[] = "Font had %1ld character";
inline constexpr char closing_plural[] = "s";
inline constexpr char closing_end[] = " altogether";

// The postamble
inline constexpr char all_223s[] = " Bad GF file: all 223s!";
inline constexpr char id_byte_is[] = " Bad GF file: ID byte is %1ld!";
inline constexpr char post_pointer[] = " Bad GF file: post pointer %1ld at byte %1ld!";
inline constexpr char not_post[] = " Bad GF file: byte %1ld is not post!";
inline constexpr char postamble_at[] = "Postamble starts at byte %1ld.\n";
inline constexpr char design_size[] = "design size = %1ld (";
inline constexpr char check_sum[] = "check sum = %1ld\n";
inline constexpr char hppp[] = "hppp = %1ld (";
inline constexpr char vppp[] = "vppp = %1ld (";
inline constexpr char fixed_ends[] = ")\n";
inline constexpr char mag[] = "mag = %1ld\n";
inline constexpr char m_range[] = "min m = %1ld, max m = %1ld\n";
inline constexpr char n_range[] = "min n = %1ld, max n = %1ld\n";
inline constexpr char should_be_postpost[] = "should be postpost!";
inline constexpr char postamble_pointer[] = "postamble pointer should be %1ld not %1ld";
inline constexpr char trailing_id[] = "identification byte should be %1u";
inline constexpr char signature_byte[] = " Bad GF file: signature in byte %1ld should be 223!";
inline constexpr char few_signature_bytes[] = "not enough signature bytes at end of file";

// Inside a character
inline constexpr char boc_before_eoc[] = "boc occurred before eoc";
inline constexpr char pre_in_char[] = "preamble command within a character!";
inline constexpr char post_in_char[] = "postamble command within a character!";
inline constexpr char char_abandoned[] = "!\n";
inline constexpr char undefined_command[] = "undefined command %1d!";
inline constexpr char too_far_right[] = "character extends too far to the right for me";
inline constexpr char duplicate_glyph[] = "Duplicate glyph";
inline constexpr char mod4_error[] = "Mod 4 error in |encode_glyph|";

// The PXL file
inline constexpr char alignment[] = " This can't happen: alignment";
inline constexpr char write_failed[] = " Cannot write output file %s!";
inline constexpr char copy_failed[] = " Cannot write output file %s! The whole font is in %s.";
inline constexpr char pxl_size_field[] = " Character of %1ld by %1ld pixels: a PXL file holds at most 65535 by 65535!";
inline constexpr char pxl_offset_field[] = " Character offsets %1ld and %1ld: a PXL file holds -32768 to 32767!";
inline constexpr char pxl_too_large[] = " Output file %s outgrows its 32-bit word addresses!";

// Beside the report, on standard error, after a failed run: what the input
// is when it is no GF font, and what to do with it
inline constexpr char input_empty[] = "the file is empty";
inline constexpr char input_cut_short[] = "this GF file ends before its postamble: it is cut short";
inline constexpr char input_is_pk[] = "this is a PK font; pktogf makes a GF file of it";
inline constexpr char input_is_pxl[] = "this is a PXL font already; pxlshow shows what is in it";
inline constexpr char input_is_tfm[] =
    "this is a TFM file, a font's metrics without its characters; mf makes the GF font from its .mf file";
inline constexpr char input_is_vf[] =
    "this is a VF file, a virtual font without characters of its own; convert the fonts it names";
inline constexpr char input_is_dvi[] = "this is a DVI file, a document; pxlfonts makes every font it needs";

// The file dialogue
inline constexpr char input_prompt[] = "Input file [.gf] = ";
inline constexpr char output_prompt[] = "Output file [%s.pxl] = ";
inline constexpr char cannot_open_arg[] = "Cannot open input file %s\n";
inline constexpr char cannot_create_arg[] = "Cannot create output file %s\n";
inline constexpr char cannot_open_answer[] = "Cannot open input file: %s\n";
inline constexpr char cannot_create_answer[] = "Cannot create output file: %s\n";
inline constexpr char output_is_input[] = "Output file %s is the input file\n";
inline constexpr char input_is_report[] = "Input file %s is the standard output or error\n";
inline constexpr char output_is_gf[] = "Output file %s is a GF file\n";
inline constexpr char name_too_long[] = "File name longer than the system allows: %s\n";
inline constexpr char output_is_report[] = "Output file %s is the standard output or error\n";
inline constexpr char output_is_terminal[] = "Output file %s is a terminal\n";
inline constexpr char input_ended[] = "\nNo answer: standard input has ended\n";
inline constexpr char blank_line[] = "\n";

// The options: --help and --version recognised only as the sole argument,
// --large-characters only as the first
inline constexpr char version[] = "quillmark " QUILLMARK_RELEASE "\n";
inline constexpr char usage[] =
    "Usage: quillmark [--large-characters] [GF-FILE [PXL-FILE]]\n"
    "       quillmark --help | --version\n"
    "Converts a GF bitmap font into a PXL font and reports on the font and on\n"
    "every fault of the GF file.\n"
    "\n"
    "The raster holds columns -50 to 250 and rows -70 to 148 of a character's\n"
    "box; a font with a character beyond them is refused.  --large-characters,\n"
    "before the names, converts such a font too, each character as large as a\n"
    "PXL file holds (65535 by 65535 pixels, offsets -32768 to 32767), its box\n"
    "at most 2^24 pixels counted in whole 64-pixel words with one row more;\n"
    "every other font converts as without it.\n"
    "\n"
    "Names: GF-FILE without an extension gets .gf, PXL-FILE without one .pxl.\n"
    "Without PXL-FILE the output is GF-FILE as typed, its extension replaced\n"
    "by .pxl, beside the input: cmr10.300gf gives cmr10.pxl.  The output is\n"
    "created under exactly that name; the input is opened under the name as\n"
    "given, or else under its 8.3 form.  NUL as the output discards the font\n"
    "while the whole conversion still runs.  With no names, or with three or\n"
    "more, the program asks for them on the console.\n"
    "\n"
    "Exit status: 0 after a complete conversion; 1 after a fatal error, or when\n"
    "standard input ends before a name is given.  After a fatal error the output\n"
    "is as it was, unless a copy into it failed: the message then names the file\n"
    "that holds the whole font.  Only SIGKILL or a crash during such a copy\n"
    "leaves a part of the font under its name, the whole font in that file.\n"
    "\n"
    "--help and --version are options only as the sole argument.\n"
    "The manual: man quillmark.\n";

}  // namespace msg
