#pragma once

// The data items the product processor serves its editor: the processor answers them by index
// and the editor asks for them in its frames. Nothing else here, so both may include it.

namespace kestrune
{
/** The product's data items, by index. */
enum DataItem
{
    monoLayoutItem,
    hostBypassItem,
    outputPeakItem,
    outputStageLevelItem,
    eqSatLevelItem,
    expressionErrorItem
};
} // namespace kestrune
