// kestrune_artgen IMAGE_FOLDER SOURCE_FOLDER FONT_FILE
//
// Draws the editor's art, writes every image and shape into IMAGE_FOLDER (PNG files and path
// streams) and the C++ that embeds the same bytes into SOURCE_FOLDER. Everything it draws
// comes from code, fixed seeds and the given typeface, so every run writes the same bytes.

#include "tools/artgen/ArtCanvas.h"
#include "tools/artgen/ArtCatalogue.h"
#include "tools/artgen/EmbeddedSourceWriter.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: kestrune_artgen IMAGE_FOLDER SOURCE_FOLDER FONT_FILE\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto imageFolder = cwd.getChildFile (argv[1]);
    const auto sourceFolder = cwd.getChildFile (argv[2]);
    const auto fontFile = cwd.getChildFile (argv[3]);

    if (!kestrune::ArtCanvas::loadLegendTypeface (fontFile))
    {
        std::cerr << "kestrune_artgen: cannot load the typeface " << fontFile.getFullPathName() << "\n";
        return 1;
    }

    const auto items = kestrune::drawAllArt();

    if (!imageFolder.createDirectory())
    {
        std::cerr << "kestrune_artgen: cannot create " << imageFolder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& item : items)
        if (!kestrune::replaceFileIfDifferent (imageFolder.getChildFile (item.fileName), item.data))
        {
            std::cerr << "kestrune_artgen: cannot write " << item.fileName << "\n";
            return 1;
        }

    if (!kestrune::writeEmbeddedSources (items, sourceFolder))
    {
        std::cerr << "kestrune_artgen: cannot write the sources in " << sourceFolder.getFullPathName() << "\n";
        return 1;
    }

    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
