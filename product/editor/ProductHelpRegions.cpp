#include "product/editor/KestruneTemplateAudioProcessorEditor.h"

namespace kestrune
{
namespace
{
juce::Rectangle<int> withMargins (juce::Rectangle<int> bounds, ProductControlTable::Margins m)
{
    return { bounds.getX() + m.x, bounds.getY() + m.y, juce::jmax (0, bounds.getWidth() + m.width),
             juce::jmax (0, bounds.getHeight() + m.height) };
}
} // namespace

void KestruneTemplateAudioProcessorEditor::registerHelpRegions (DynamicHelpOverlay* overlay)
{
    KestruneEditor::registerHelpRegions (overlay);

    if (overlay == nullptr)
        return;

    // The rows come in rank order; the rows of one rank make one region, the union of their
    // bounds with their margins.
    const auto& rows = ProductControlTable::helpRows();

    for (size_t i = 0; i < rows.size();)
    {
        const auto& help = rows[i]->help;
        juce::Rectangle<int> area;

        for (; i < rows.size() && rows[i]->help.rank == help.rank; ++i)
            area = area.getUnion (
                withMargins (ProductControlTable::control (*this, *rows[i]).getBounds(), rows[i]->help.margins));

        overlay->addHelpRegion (area, help.id, help.side);
    }
}
} // namespace kestrune
