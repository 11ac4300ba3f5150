#include "framework/widgets/BetterSlider.h"

#include <gtest/gtest.h>
