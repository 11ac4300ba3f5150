#pragma once

/**
    The images, typefaces and documents compiled into the program, found by resource name: a
    file name with the "." before its extension turned into "_" ("bell_up_100.png" is
    "bell_up_100_png"). The table keeps only each name's hash, so a lookup never reads a
    stored name. Pure functions over constant data: any thread may call them.

    The generated art is also reachable directly through KestruneArt.h (KestruneArt::
    backgroundGerman125_png, KestruneArt::ledStrip100_png, KestruneArt::mouseShapePath, ...),
    the documents through BinaryData.h and the typefaces through KestruneFonts.h.
*/

namespace kestrune
{
/** The name hash: h = h * 31 + b for every byte b of the name taken as a signed 8-bit value,
    in 32-bit two's complement ("a" is 97). A null name hashes as an empty one, to 0. */
int hashEmbeddedResourceName (const char* name) noexcept;

/** The data of the resource with that name, its length in size; null with size 0 when no
    resource has the name, and for a null or empty name. The data lives as long as the
    program and is not copied. */
const char* findEmbeddedResource (const char* name, int& size) noexcept;
} // namespace kestrune
